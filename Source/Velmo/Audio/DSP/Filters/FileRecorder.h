#pragma once

// Records its input channels into 32-bit float WAV files. The audio thread only queues the
// input into a background worker; a command on a worker pool opens, writes and closes each
// recording. "Record" is Off, Arm (records while the host transport records) or On. Each file
// is named "<Directory>/<sub-folder>/<local time> <File>.wav" (a dash and a number before
// ".wav" when that name exists); "File Path" shows the file being written and "Status" any
// trouble (a file that cannot be created, failed writes, audio dropped because the command
// fell behind).
//
// The audio thread decides when a recording starts and stops and marks both in the queue, so
// a command that runs late (offline rendering runs faster than real time) still writes each
// recording whole, with its post-roll, and nothing after it.
//
// Outputs pass the inputs through, so the recorder can stand anywhere in a chain, first stage
// included. Names taken from strings (presets, state, strip names) are reduced to single path
// components: a recording never lands outside the recordings folder.
//
// Memory: a recorder that is Off keeps a queue of a few blocks; the command grows it to its
// full length (about a fifth of a second, at least 8 blocks) when "Record" leaves Off.
//
// Threads: ProcessBlock and UpdateInputs on the audio thread; the command on its pool;
// UpdateOutputObjects on the output refresh; SetSubFolder and SetRecordingOffset from any
// thread. Init and destruction stop the command first, then run it once more on their own
// thread, so that queued audio still reaches its file, and complete the file.

#include <atomic>
#include <cstdint>
#include <string>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicStringsValues.h"
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"
#include "Velmo/Audio/DSP/Filters/FileRecorderWriter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::DSP::Filters
{

class CFileRecorder : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        // User-provided: the effect's default argument needs it before the class is complete.
        Create() {}

        int channelsCount = 2;
        // Defaults of the "Directory" and "File" input strings.
        Core::CCharString directory;
        Core::CCharString file;
        // Room reserved for the sub-folder text.
        int subFolderReserve = 0;
        // Pool running the command; null: the process-wide background pool. A pool without
        // threads leaves the command to RunWorker (offline rendering, tests).
        System::CWorkerThreadsPool* pool = nullptr;
    };

    enum ERecordMode
    {
        RecordOff = 0,
        RecordArm = 1,
        RecordOn = 2
    };

    explicit CFileRecorder(const Create& create = Create());
    // Copies the configuration, the recording offset, the sub-folder and the output strings;
    // worker, command and writer start fresh and Record is Off.
    CFileRecorder(const CFileRecorder& source);
    CFileRecorder& operator=(const CFileRecorder&) = delete;
    ~CFileRecorder() override;

    IFilter* Clone() const override { return new CFileRecorder(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    void UpdateInputs(const IConstFilterProperties& properties) override;
    void UpdateOutputObjects() override;
    const OutputStringValues& GetOutputStringValues() const override { return outputStrings; }
    DirtyFlags& GetOutputStringDirtyFlags() const override { return outputStringFlags; }

    // Folder between "Directory" and the file name of the next file opened.
    void SetSubFolder(const char* text);
    // Samples: positive drops that many after opening and adds as many after stopping;
    // negative starts the file with that much silence. Used by the next file opened.
    void SetRecordingOffset(int samples) { recordingOffset.store(samples, std::memory_order_relaxed); }
    // The local time as "%Y-%m-%d %H-%M-%S".
    static void FormatCurrentTime(Core::CCharString& text);

    // One run of the command on the calling thread; only when the pool has no threads.
    void RunWorker() { RunCommand(); }
    bool IsFileOpen() const { return fileOpen.load(std::memory_order_acquire); }
    // Samples per channel the queue holds now.
    int GetQueueCapacity() { return worker.GetCapacity(); }
    // Nothing requested before or now, nothing still to queue, the transport's record state
    // as last seen: the block would only pass its input on.
    bool IsIdleFor(const CFilterProcessContext& context) const override;
    // For an owner that calls TransportRecordingChanged on the audio thread before each block
    // whose transport record state (recording, not recording, no transport) differs from the
    // previous block's: the answer of IsIdleFor then changes only through calls on the
    // recorder, and a chain leaves an idle recorder out until one comes. Set before Init; a
    // copy does not inherit it.
    void AnnounceTransportChanges() { transportAnnounced = true; }
    void TransportRecordingChanged() { NoteIdleStateChanged(); }
    bool IdleFollowsInputs() const override { return transportAnnounced; }

protected:
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;
    // Every block reaches the recorder, so silence is recorded as zeros.
    bool ProducesOutputWithoutInput() const override { return true; }

private:
    // Blocks the queue of a recorder that is Off holds until the command has grown it.
    static constexpr int InitialQueueBlocks = 4;

    static bool IsRequested(int mode, bool transport) { return mode == RecordOn || (mode == RecordArm && transport); }

    // Under the queue lock: a start clears the queue and marks it, a stop marks how much of
    // the queue still belongs to the recording.
    void MarkRequestChange(bool wasRequested, bool isRequested);
    void RunCommand();
    void OpenFile();
    // Writes worker-side samples [start, start + count) to the open file.
    void WriteQueued(int start, int count);
    // Completes the file; a failed file is reported in "Status".
    void CloseFile();
    // Stops the command, writes what is queued for an open file and closes it.
    void Finish();
    void SetPathAndStatus(const char* path, const char* status);

    CProcessInfo processInfo;
    int recordMode = RecordOff;
    bool transportRecording = false;
    bool transportAnnounced = false;
    std::atomic<int> recordingOffset{0};
    CFilterBackgroundWorker worker;
    Core::TCommand<CFileRecorder> command;
    System::CWorkerThreadsPool* pool;
    mutable System::CCriticalSection subFolderLock;
    std::string subFolder;
    CFileRecorderWriter writer;
    // The request as the audio thread last decided it, a start not yet taken by the command,
    // the queued samples that precede a stop (-1: none), and whether blocks are still to be
    // queued for a file the command has not finished; all under the worker's queue lock.
    // The audio thread alone sets audioRequested, and recordingActive to true, so it reads
    // them without the lock to find an idle block (recordingActive is atomic for that).
    bool audioRequested = false;
    bool startPending = false;
    int stopMark = -1;
    std::atomic<bool> recordingActive{false};
    std::atomic<bool> fileOpen{false};
    // Blocks the worker had dropped when the current status was made.
    int64_t reportedDrops = 0;
    // Under the worker's posted-calls lock.
    bool pathChanged = true;
    std::string filePath;
    std::string status;
    CDynamicStringsValues outputStrings{2};
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputStringFlags{2};
};

} // namespace Velmo::Audio::DSP::Filters
