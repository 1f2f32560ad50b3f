#pragma once

#include <memory>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/DisconnectAndPause.h"

namespace Velmo::DataModel
{

// Combines the values of several sources into one value written to several
// targets (the combination is the derived class's Update). A source's capture
// gesture is repeated on the targets; the end of any one source's gesture
// ends them. Writes coming back to the link as source notifications (a target
// that is also a source, a chain of links) are ignored while it updates.
// Runs synchronously on the thread that changed a source; no lock.
//
// Created disabled and empty. Sources and targets are not owned; the same
// object may be added twice and then counts twice. An object that announces
// its destruction (IDestroyNotifier) is dropped from both lists when it is
// destroyed (a captured source ends the targets' captures as its end of
// gesture would); other objects must outlive their membership. Not copyable.
template <class TSource, class TTarget>
class TMultipleCaptureObjectLink : public virtual Core::IEnable, public virtual IDisconnectAndPause
{
public:
    using SourceCommand = Core::TArgCommandWrapper<Core::TArgCommand<TMultipleCaptureObjectLink, TSource*>>;

    struct SourceItem
    {
        TSource* source;
        std::unique_ptr<SourceCommand> onCaptureBegin;
        std::unique_ptr<SourceCommand> onCaptureEnd;
        std::unique_ptr<SourceCommand> onValueChanged;
        IDestroyNotifier* notifier;
    };

    TMultipleCaptureObjectLink() = default;
    TMultipleCaptureObjectLink(const TMultipleCaptureObjectLink&) = delete;
    TMultipleCaptureObjectLink& operator=(const TMultipleCaptureObjectLink&) = delete;

    ~TMultipleCaptureObjectLink() override
    {
        if (targetsCaptured)
            EndTargetsCapture(nullptr);
        const bool wasEnabled = enabled;
        enabled = false;
        if (wasEnabled)
            enableChangedEvent.Notify();
        RemoveAllSources();
        targets.clear();
        ForgetAllWatches();
    }

    // Null does nothing. Recomputes at once when enabled, unless
    // triggerOnModify or paused.
    void AddSource(TSource* source)
    {
        if (!source)
            return;
        auto item = std::make_unique<SourceItem>();
        item->source = source;
        item->onCaptureBegin = MakeSourceCommand(&TMultipleCaptureObjectLink::OnSourceBeginCapture, source);
        item->onCaptureEnd = MakeSourceCommand(&TMultipleCaptureObjectLink::OnSourceEndCapture, source);
        item->onValueChanged = MakeSourceCommand(&TMultipleCaptureObjectLink::OnSourceValueChanged, source);
        source->GetCaptureBeginEvent().AddListener(*item->onCaptureBegin);
        source->GetCaptureEndEvent().AddListener(*item->onCaptureEnd);
        source->GetValueChangedEvent().AddListener(*item->onValueChanged);
        item->notifier = WatchObject(source);
        sources.push_back(std::move(item));
        OnSourceAdded(*sources.back());
        if (enabled && !triggerOnModify && !paused && !updating)
            GuardedUpdate(source);
    }

    // Null does nothing. Recomputes at once as AddSource does.
    void AddTarget(TTarget* target)
    {
        if (!target)
            return;
        targets.push_back({target, WatchObject(target)});
        if (enabled && !triggerOnModify && !paused && !updating)
            GuardedUpdate(nullptr);
    }

    // Ends the targets' gesture first when one was passed on: the sources
    // that began it will not end it any more.
    void RemoveAllSources()
    {
        if (targetsCaptured && !sources.empty())
            EndTargetsCapture(nullptr);
        for (auto& item : sources)
            DetachItem(*item);
        sources.clear();
        ReleaseUnusedWatches();
        OnSourcesRemoved();
    }

    int GetSourceCount() const { return static_cast<int>(sources.size()); }
    int GetTargetCount() const { return static_cast<int>(targets.size()); }

    // Ends a gesture passed to the targets, empties the targets, then the
    // sources; the enable flag stays.
    void Disconnect() override
    {
        if (targetsCaptured)
            EndTargetsCapture(nullptr);
        targets.clear();
        RemoveAllSources();
    }

    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }

    void Enable(bool state) override
    {
        if (state == enabled)
            return;
        if (state)
        {
            enabled = true;
            for (auto& item : sources)
            {
                if (item->source->IsCapturing())
                {
                    OnSourceBeginCapture(nullptr);
                    break;
                }
            }
            if (!triggerOnModify && !paused && !updating)
                GuardedUpdate(nullptr);
        }
        else
        {
            if (targetsCaptured)
                OnSourceEndCapture(nullptr);
            enabled = false;
        }
        enableChangedEvent.Notify();
    }

    // Resuming an enabled link disables and re-enables it: captures are ended
    // and begun again and everything is recomputed.
    void Pause(bool state) override
    {
        if (state == paused)
            return;
        paused = state;
        if (!paused && enabled)
        {
            Enable(false);
            Enable(true);
        }
    }

    bool IsPaused() const { return paused; }

    // true: the link writes only from source notifications, never re-applies
    // itself. Set before enabling.
    bool triggerOnModify = false;
    // false: source captures are tracked but not passed to the targets.
    bool captureEnabled = true;

protected:
    struct TargetItem
    {
        TTarget* target;
        IDestroyNotifier* notifier;
    };

    // Writes the targets; a null changedSource means a recompute from all sources.
    virtual void Update(TSource* changedSource) = 0;
    virtual void OnSourceAdded(SourceItem& item) {}
    virtual void OnSourcesRemoved() {}

    void OnSourceValueChanged(TSource* source)
    {
        if (!paused && enabled && !updating)
            GuardedUpdate(source);
    }

    void OnSourceBeginCapture(TSource* source)
    {
        if (paused || !enabled)
            return;
        targetsCaptured = true;
        if (!captureEnabled || propagatingBegin)
            return;
        propagatingBegin = true;
        // By index: a listener of a target may add targets.
        for (std::size_t i = 0; i < targets.size(); ++i)
        {
            TTarget* target = targets[i].target;
            if (!IsSameObject(target, source) && !target->IsCapturing())
                target->BeginCapture();
        }
        propagatingBegin = false;
    }

    void OnSourceEndCapture(TSource* source)
    {
        if (paused || !enabled)
            return;
        EndTargetsCapture(source);
    }

    static bool IsSameObject(TTarget* target, TSource* source)
    {
        return source && static_cast<TSource*>(target) == source;
    }

    void GuardedUpdate(TSource* changedSource)
    {
        updating = true;
        Update(changedSource);
        updating = false;
    }

    std::vector<std::unique_ptr<SourceItem>> sources;
    std::vector<TargetItem> targets;
    bool enabled = false;
    bool paused = false;
    bool updating = false;
    bool propagatingBegin = false;
    bool propagatingEnd = false;
    Core::CEventProvider enableChangedEvent;
    bool targetsCaptured = false;

private:
    using DestroyCommand =
        Core::TArgCommandWrapper<Core::TArgCommand<TMultipleCaptureObjectLink, IDestroyNotifier*>>;

    // One listener per destroy event, however often its object was added.
    struct Watch
    {
        IDestroyNotifier* notifier;
        std::unique_ptr<DestroyCommand> command;
    };

    std::unique_ptr<SourceCommand> MakeSourceCommand(void (TMultipleCaptureObjectLink::*method)(TSource*),
                                                     TSource* source)
    {
        return std::make_unique<SourceCommand>(this, method, source);
    }

    void EndTargetsCapture(TSource* source)
    {
        targetsCaptured = false;
        if (!captureEnabled || propagatingEnd)
            return;
        propagatingEnd = true;
        for (std::size_t i = 0; i < targets.size(); ++i)
        {
            TTarget* target = targets[i].target;
            if (!IsSameObject(target, source) && target->IsCapturing())
                target->EndCapture();
        }
        propagatingEnd = false;
    }

    void DetachItem(SourceItem& item)
    {
        item.source->GetCaptureBeginEvent().RemoveListener(*item.onCaptureBegin);
        item.source->GetCaptureEndEvent().RemoveListener(*item.onCaptureEnd);
        item.source->GetValueChangedEvent().RemoveListener(*item.onValueChanged);
    }

    template <class T>
    IDestroyNotifier* WatchObject(T* object)
    {
        IDestroyNotifier* notifier = dynamic_cast<IDestroyNotifier*>(object);
        if (!notifier)
            return nullptr;
        for (auto& watch : m_watches)
        {
            if (watch.notifier == notifier)
                return notifier;
        }
        auto command = std::make_unique<DestroyCommand>(this, &TMultipleCaptureObjectLink::OnObjectDestroyed, notifier);
        notifier->GetDestroyEvent().AddListener(*command);
        m_watches.push_back({notifier, std::move(command)});
        return notifier;
    }

    bool IsInUse(IDestroyNotifier* notifier) const
    {
        for (auto& item : sources)
            if (item->notifier == notifier)
                return true;
        for (auto& item : targets)
            if (item.notifier == notifier)
                return true;
        return false;
    }

    // Leaves the destroy events of objects no longer in either list. The
    // commands are kept while a destroy notification is handled, as one of
    // them may be running.
    void ReleaseUnusedWatches()
    {
        if (m_destroyDepth == 0)
            m_retired.clear();
        for (std::size_t i = 0; i < m_watches.size();)
        {
            if (IsInUse(m_watches[i].notifier))
            {
                ++i;
                continue;
            }
            m_watches[i].notifier->GetDestroyEvent().RemoveListener(*m_watches[i].command);
            m_retired.push_back(std::move(m_watches[i].command));
            m_watches.erase(m_watches.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    void ForgetAllWatches()
    {
        for (auto& watch : m_watches)
            watch.notifier->GetDestroyEvent().RemoveListener(*watch.command);
        m_watches.clear();
        m_retired.clear();
    }

    // The dying object's events still exist while it announces its
    // destruction; it is neither read nor written, except that a source still
    // captured ends the targets' captures as its end of gesture would.
    void OnObjectDestroyed(IDestroyNotifier* notifier)
    {
        ++m_destroyDepth;
        std::erase_if(targets, [notifier](const TargetItem& item) { return item.notifier == notifier; });
        bool capturedSourceGone = false;
        for (std::size_t i = 0; i < sources.size();)
        {
            SourceItem& item = *sources[i];
            if (item.notifier != notifier)
            {
                ++i;
                continue;
            }
            capturedSourceGone = capturedSourceGone || item.source->IsCapturing();
            DetachItem(item);
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
        }
        ReleaseUnusedWatches();
        if (capturedSourceGone && targetsCaptured && !paused && enabled)
            EndTargetsCapture(nullptr);
        --m_destroyDepth;
    }

    std::vector<Watch> m_watches;
    std::vector<std::unique_ptr<DestroyCommand>> m_retired;
    int m_destroyDepth = 0;
};

} // namespace Velmo::DataModel
