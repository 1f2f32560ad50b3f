/*
 * Passes audio through and records it to new WAV files on a worker task. ProcessBlock copies the
 * streams, then queues blocks and property changes while a recording is requested or still being
 * finished. MarkRequestChange notes where in the queue a recording starts or stops, and RunCommand
 * takes these marks together with the samples, then opens, writes and closes the file. The queue
 * lock guards the marks; the path and status travel back under a separate lock, to be published by
 * UpdateOutputObjects. Finish must run before the buffers are rebuilt or the object goes away.
 */
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::CStringInfo;

namespace
{

const CBaseCoreDSPFilter::ParamInfoCollection& RecorderParams()
{
    // Built on the first call and shared by the recorders from then on.
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(IntegerParam, 0.0, 2.0, 0.0, "Record", "", nullptr,
                                  new DataModel::Objects::CEnumToText("Off;Arm;On", 0, false)));
        return collection;
    }();
    return params;
}

const CBaseCoreDSPFilter::StringInfoCollection& RecorderOutputStrings()
{
    static const CBaseCoreDSPFilter::StringInfoCollection strings = []
    {
        CBaseCoreDSPFilter::StringInfoCollection collection;
        // The order fixes the indices used by UpdateOutputObjects: 0 is the path, 1 the status.
        collection.Add(CStringInfo("File Path"));
        collection.Add(CStringInfo("Status"));
        return collection;
    }();
    return strings;
}

// One path component made of `text`: separators and the characters files cannot carry become
// '_', and a name of dots only ("." or "..") becomes underscores, so that the component can
// neither climb out of its folder nor go deeper.
std::string SafeComponent(const char* text)
{
    std::string name = text ? text : "";
    System::ReplaceInvalidFileNameChars(name.data(), '_');
    // ".." becomes "__", while "a..b" keeps its dots.
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
        std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// A missing index, item or text gives an empty string, so callers need no null check. The text is
// not copied: it must be used while the properties still hold it.
const char* WorkerString(const IConstFilterProperties& properties, int index)
{
    const Containers::IConstValueVector<StringItem*>& strings = properties.GetStringValues();
    if (index >= strings.GetCount())
        return "";
    const StringItem* item = strings.GetValue(index);
    const char* text = item ? item->Get() : nullptr;
    return text ? text : "";
}

// Claims a new file and returns it open for writing: -1 when the name exists (or the file
// cannot be created). An existing file or link is never opened, so a recording can never
// overwrite one, and the recording goes into the claimed file itself, never reopened by name.
int ClaimNewFile(const std::string& path, bool& exists)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a taken name sets the flag, which tells OpenFile to try the next suffix; other errors
    // end its search.
    exists = descriptor < 0 && errno == EEXIST;
    return descriptor;
}
} // namespace

CFileRecorder::CFileRecorder(const Create& create)
    : processInfo(MakeSymmetricProcessInfo(create.channelsCount)), command(this, &CFileRecorder::RunCommand),
      pool(create.pool)
{
    AddInputParams(RecorderParams());
    // OpenFile reads these by position: 0 is the folder, 1 the file name.
    inputStringInfos.Add(CStringInfo("Directory", nullptr, create.directory.GetCString()));
    inputStringInfos.Add(CStringInfo("File", nullptr, create.file.GetCString()));
    AddOutputStrings(RecorderOutputStrings());
    // Room set aside here lets later SetSubFolder calls within this length do without an
    // allocation.
    subFolder.reserve(size_t(std::max(create.subFolderReserve, 0)));
}

CFileRecorder::CFileRecorder(const CFileRecorder& source)
    : IFilter(source), CBaseCoreDSPFilter(source), processInfo(source.processInfo),
      recordingOffset(source.recordingOffset.load(std::memory_order_relaxed)),
      command(this, &CFileRecorder::RunCommand), pool(source.pool), outputStrings(source.outputStrings)
{
    // The source's sub-folder can be changed from another thread during the copy. The source's
    // open file and recording marks are not taken over.
    Core::CLockScope lock(source.subFolderLock);
    subFolder = source.subFolder;
}

CFileRecorder::~CFileRecorder()
{
    // The command holds a pointer to this object, so the task has to be stopped before the members
    // are destroyed.
    Finish();
}

const IConstFilterProductInfo& CFileRecorder::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("File Recorder");
    return info;
}

// Takes effect when the next file is opened; a recording under way keeps its file. Null means no
// sub-folder.
void CFileRecorder::SetSubFolder(const char* text)
{
    Core::CLockScope lock(subFolderLock);
    subFolder = text ? text : "";
}

void CFileRecorder::FormatCurrentTime(Core::CCharString& text)
{
    char buffer[sizeof "2023-01-19 17-24-30" + 16];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A result of 0 leaves the buffer's content undefined, hence the explicit empty string.
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H-%M-%S", &local) == 0)
        buffer[0] = '\0';
    text.Assign(buffer);
}

void CFileRecorder::InitCore()
{
    // Ends the task and completes an open file in its old format before the queue and the writer
    // are set up anew.
    Finish();
    // Queue length in blocks for about a fifth of a second, at least 8: at 48000 Hz, blocks of 512
    // give 18.75, rounded to 19, while blocks of 2048 give 5 and so 8.
    const int multiplier = maxBlockSize > 0 ? std::max(8, TruncateToInt(sampleRate / (5.0 * maxBlockSize) + 0.5)) : 8;
    // A recorder that is Off holds a short queue only; the command takes it to its full length
    // once "Record" leaves Off (see RunCommand), off the audio thread.
    worker.InitBuffers(inputsCount, maxBlockSize, multiplier, recordMode == RecordOff ? InitialQueueBlocks : 0);
    worker.InitProperties(*this);
    // Adding 0.5 makes the cast round to nearest; the upper limit keeps it within 32 bits.
    const double rate = std::min(std::max(sampleRate, 0.0) + 0.5, 4294967295.0);
    writer.SetFormat(inputsCount, uint32_t(rate), maxBlockSize > 0 ? maxBlockSize : 1024);
    transportRecording = false;
    reportedDrops = worker.GetDroppedBlocksCount();
    // Started last, since the command uses the queue, properties and format prepared above.
    worker.StartTask(&command, pool);
}

bool CFileRecorder::IsIdleFor(const CFilterProcessContext& context) const
{
    // Without a transport the last known state stands. A changed state makes the block count as
    // not idle, so that ProcessBlock gets to see it.
    const bool transport = context.transport ? context.transport->IsRecording() : transportRecording;
    return context.inputs && transport == transportRecording && !audioRequested &&
           !IsRequested(recordMode, transportRecording) && !recordingActive.load(std::memory_order_acquire);
}

void CFileRecorder::ProcessBlock(const CFilterProcessContext& context)
{
    const int n = context.samplesCount;
    // Pass-through: in place (later chain stages) the outputs are the inputs already.
    if (context.outputs && context.inputs && context.inputs->GetCount() > 0)
    {
        // Outputs beyond the last input repeat it: one input feeds both of two outputs.
        const int last = context.inputs->GetCount() - 1;
        for (int j = 0; j < context.outputs->GetCount(); ++j)
        {
            const IAudioStream* source = context.inputs->GetAt(std::min(j, last));
            IAudioStream* destination = context.outputs->GetAt(j);
            if (source && destination && source != destination)
                CopyStream(*source, *destination, n);
        }
    }
    else if (context.outputs)
        SilenceStreams(*context.outputs, n);

    if (!context.inputs)
        return;
    // Has to be read before the transport state is updated, or a start or stop by the transport
    // would go unnoticed.
    const bool wasRequested = IsRequested(recordMode, transportRecording);
    if (context.transport)
        transportRecording = context.transport->IsRecording();
    // Idle: nothing requested before or now, no property change, nothing still to queue for
    // the command. The block would change nothing under the queue lock: it is not taken.
    if (!context.variations && !wasRequested && !audioRequested && !IsRequested(recordMode, transportRecording) &&
        !recordingActive.load(std::memory_order_acquire))
        return;
    bool changed = false;
    {
        // One lock spans the properties, the marks and the block, so the command cannot pull
        // samples without the marks that belong to them.
        Core::CLockScope lock(worker.GetQueueLock());
        if (const IConstFilterPropertiesVariations* variations = context.variations)
        {
            // The end properties come second, so their "Record" value is the one that remains.
            for (const IConstFilterProperties* set : {variations->GetStartProperties(), variations->GetEndProperties()})
                if (set)
                {
                    if (set->GetParamValues().GetCount() > 0)
                        recordMode = RoundToInt(set->GetParamValues().GetValue(0));
                    // The push stands to the left of || so that it runs even when changed is
                    // already true.
                    changed = worker.PushProperties(*set) || changed;
                }
        }
        const bool isRequested = IsRequested(recordMode, transportRecording);
        // Marked before the block is queued: on a start the block becomes the first recorded one,
        // on a stop it lies behind the mark. With 1024 samples queued, the stop mark is 1024 and
        // this block goes to the post-roll.
        MarkRequestChange(wasRequested, isRequested);
        // The block in which recording stops is queued for the post-roll.
        if (isRequested || wasRequested || recordingActive)
            changed = worker.PushBlock(context) || changed;
    }
    // Triggered after the lock is released, because the command takes the same lock.
    if (changed)
        worker.TriggerTask();
}

void CFileRecorder::UpdateInputs(const IConstFilterProperties& properties)
{
    NoteIdleStateChanged();
    {
        Core::CLockScope lock(worker.GetQueueLock());
        const bool wasRequested = IsRequested(recordMode, transportRecording);
        if (properties.GetParamValues().GetCount() > 0)
            recordMode = RoundToInt(properties.GetParamValues().GetValue(0));
        // No block comes with this change, so the mark falls at the present end of the queue.
        MarkRequestChange(wasRequested, IsRequested(recordMode, transportRecording));
    }
    if (worker.PushProperties(properties))
        worker.TriggerTask();
}

// Callers hold the queue lock. A stop mark of -1 means none; 0 is a real mark, for a stop with
// nothing queued before it.
void CFileRecorder::MarkRequestChange(bool wasRequested, bool isRequested)
{
    audioRequested = isRequested;
    if (isRequested && !wasRequested)
    {
        // A new recording starts with the next queued sample.
        worker.ClearPending();
        startPending = true;
        stopMark = -1;
        // Stays set after the request ends, which keeps blocks coming until RunCommand has closed
        // the file.
        recordingActive = true;
    }
    else if (wasRequested && !isRequested)
        stopMark = worker.GetQueuedCount();
}

// Handles what has been queued since the last run. A start and a stop may both fall into one run,
// in which case the file is opened, written and possibly closed in the same call.
void CFileRecorder::RunCommand()
{
    bool started, requested;
    int stop;
    bool armed;
    {
        Core::CLockScope lock(worker.GetQueueLock());
        armed = recordMode != RecordOff || recordingActive;
    }
    if (armed)
        worker.GrowBuffers();
    {
        // The marks and the samples they count move together.
        Core::CLockScope lock(worker.GetQueueLock());
        started = startPending;
        stop = stopMark;
        requested = audioRequested;
        // Taking the marks resets them, so each is acted on once.
        startPending = false;
        stopMark = -1;
        worker.PullBlock(0);
    }
    const int queued = worker.GetWorkerQueuedCount();
    if (started && fileOpen.load(std::memory_order_relaxed))
        CloseFile(); // stopped and restarted before this run: its post-roll was cleared
    // A file that could not be created is tried again while recording is requested.
    if (started || (requested && stop < 0 && !fileOpen.load(std::memory_order_relaxed)))
        OpenFile();
    if (fileOpen.load(std::memory_order_relaxed))
    {
        // With a stop mark of 1024 and 1536 samples queued, 1024 are recorded and the other 512
        // are offered as post-roll.
        const int recorded = stop >= 0 ? std::min(stop, queued) : queued;
        WriteQueued(0, recorded);
        // Runs after the one that took the stop mark see -1 again; the ended request then leads
        // them here.
        if (stop >= 0 || !requested)
        {
            writer.StartPostRoll();
            WriteQueued(recorded, queued - recorded);
            // While this is negative the file stays open, and later runs supply more samples.
            if (writer.GetPending() >= 0)
                CloseFile();
        }
    }

    const int64_t drops = worker.GetDroppedBlocksCount();
    // Compared with the last reported count, so the status is renewed only when further blocks are
    // lost.
    if (fileOpen.load(std::memory_order_relaxed) && drops > reportedDrops)
    {
        reportedDrops = drops;
        char text[96];
        std::snprintf(text, sizeof text, "%lld blocks dropped: the recording has gaps", (long long)drops);
        SetPathAndStatus(nullptr, text);
    }
    if (!fileOpen.load(std::memory_order_relaxed))
    {
        Core::CLockScope lock(worker.GetQueueLock());
        // Checked again under the lock, as a new request may have come in since the marks were
        // taken; clearing the flag then would let its blocks be skipped. It also stays set while a
        // file that failed to open is to be retried.
        if (!startPending && !audioRequested)
            recordingActive = false;
    }
}

void CFileRecorder::CloseFile()
{
    const bool ok = writer.Close();
    fileOpen.store(false, std::memory_order_release);
    // The null path leaves the shown one in place, so the message still refers to a named file.
    if (!ok)
        SetPathAndStatus(nullptr, "Write error: the recording is incomplete");
}

void CFileRecorder::WriteQueued(int start, int count)
{
    if (count < 1 || !writer.IsOpen())
        return;
    // Only the change from working to failed is reported, not each later write. A count of 0, as
    // when there is no post-roll yet, has already returned above.
    const bool hadFailed = writer.HasFailed();
    writer.Write(worker.GetWorkerStreams(), start, count, worker.IsWorkerSilent());
    if (writer.HasFailed() && !hadFailed)
        SetPathAndStatus(nullptr, "Write error: the recording is incomplete");
}

void CFileRecorder::OpenFile()
{
    const CFilterProperties& properties = worker.GetWorkerProperties();
    Core::CCharString folder(WorkerString(properties, 0));
    System::NormalizePath(folder);
    const std::string directory = folder.GetCString();
    // A relative folder that climbs above its start is refused like an empty one.
    if (directory.empty() || directory == ".." || directory.compare(0, 3, "../") == 0)
    {
        // The empty path replaces the one shown for an earlier recording.
        SetPathAndStatus("", "Invalid recordings folder");
        return;
    }
    std::string sub;
    {
        // Copied under the lock, so that the lock is not held during the file system calls below.
        Core::CLockScope lock(subFolderLock);
        sub = SafeComponent(subFolder.c_str());
    }
    if (!sub.empty())
        System::AppendPathComponent(folder, sub.c_str());
    // The file name is appended directly to this text, so the separator has to be there.
    System::EnsureTrailingSeparator(folder);
    std::string folderText = folder.GetCString();
    System::ReplaceInvalidPathChars(folderText.data(), '_');
    if (!System::CreateFolderRecursive(folderText.c_str()))
    {
        SetPathAndStatus("", "Cannot create the recordings folder");
        return;
    }

    const std::string file = SafeComponent(WorkerString(properties, 1));
    // Takes ownership of the returned array. A typed "take.wav" is reduced to "take", so the
    // extension added below is not doubled.
    std::unique_ptr<char[]> bare(System::GetFileNameWithoutExtension(file.c_str()));
    std::string name = bare ? bare.get() : "";
    System::ReplaceInvalidFileNameChars(name.data(), '_');
    Core::CCharString time;
    FormatCurrentTime(time);
    const std::string base = folderText + time.GetCString() + " " + name;

    const int offset = recordingOffset.load(std::memory_order_relaxed);
    // Names run base.wav, base-1.wav, base-2.wav, so recordings begun within the same second get
    // separate files.
    for (int i = 0; i < 999999999; ++i)
    {
        const std::string candidate = i == 0 ? base + ".wav" : base + "-" + std::to_string(i) + ".wav";
        bool exists = false;
        const int descriptor = ClaimNewFile(candidate, exists);
        if (descriptor < 0)
        {
            if (exists)
                continue;
            break;
        }
        if (!writer.Open(descriptor, offset))
        {
            // The claimed file exists by now; removing it leaves no empty file behind.
            std::remove(candidate.c_str());
            break;
        }
        fileOpen.store(true, std::memory_order_release);
        // Blocks lost before this file was opened do not count as gaps in it.
        reportedDrops = worker.GetDroppedBlocksCount();
        SetPathAndStatus(candidate.c_str(), "");
        return;
    }
    SetPathAndStatus("", "Cannot create the recording file");
}

void CFileRecorder::Finish()
{
    // Once the task is stopped, RunCommand can be called on this thread without running twice at
    // the same time.
    worker.StopTask();
    // What is queued still reaches its file, then the file is completed.
    RunCommand();
    // A file is still open here if recording is still requested or its post-roll has not been
    // filled.
    if (fileOpen.load(std::memory_order_relaxed))
        CloseFile();
}

// Null leaves that text as it is, while an empty string clears it. The strings are handed over
// under the lock that UpdateOutputObjects takes.
void CFileRecorder::SetPathAndStatus(const char* path, const char* text)
{
    Core::CLockScope lock(worker.GetPostedCallsLock());
    if (path)
        filePath = path;
    if (text)
        status = text;
    pathChanged = true;
}

void CFileRecorder::UpdateOutputObjects()
{
    Core::CLockScope lock(worker.GetPostedCallsLock());
    // Without news since the last call the strings are not set again.
    if (!pathChanged)
        return;
    if (outputStrings.SetValue(0, filePath.c_str()))
        outputStringFlags[0].SetDirty();
    if (outputStrings.SetValue(1, status.c_str()))
        outputStringFlags[1].SetDirty();
    pathChanged = false;
}

} // namespace Velmo::Audio::DSP::Filters
