/*
 * Keeps one parameter's value as a normalised double and converts it on demand: the taper turns it
 * into the real type T, and the display turns that into text. Changes arrive by two routes.
 * SetValue starts on the module side and, with a delegate attached, only asks; the stored value
 * then moves when UpdateNormalizedValue is called. Without a delegate the same call writes the
 * value itself. The value and its default are atomics accessed on their own, so a reader gets a
 * whole double but no ordering with other fields.
 */
#pragma once

// The module-side parameter base: identifier, names and shortened names, steps and type,
// a normalised value with its default, and two delegates (taper: real <-> normalised;
// display: value <-> text). A value set through SetValue goes to the host as a request when
// an automation delegate is attached, else it is stored directly. Not copyable.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AAX/AAXInterfaces.h"

template <class T>
class AAX_ITaperDelegate
{
public:
    // The caller owns the copy; AAX_CParameter puts it straight into a unique_ptr.
    virtual AAX_ITaperDelegate* Clone() const = 0;
    virtual T GetMaximumValue() const = 0;
    virtual T GetMinimumValue() const = 0;
    virtual T ConstrainRealValue(T value) const = 0;
    virtual T NormalizedToReal(double normalized) const = 0;
    virtual double RealToNormalized(T real) const = 0;
    virtual ~AAX_ITaperDelegate() = default;
};

template <class T>
class AAX_IDisplayDelegate
{
public:
    virtual AAX_IDisplayDelegate* Clone() const = 0;
    virtual bool ValueToString(T value, int32_t maxChars, std::string* text) const = 0;
    virtual bool ValueToString(T value, std::string* text) const = 0;
    // False means the text could not be read, and GetNormalizedValueFromString then leaves its
    // output untouched.
    virtual bool StringToValue(const std::string& text, T* value) const = 0;
    virtual ~AAX_IDisplayDelegate() = default;
};

template <class T>
class AAX_CParameter : public AAX_IParameter
{
public:
    // Both delegates are cloned, so the caller may pass temporaries. A null identifier or name
    // becomes an empty string.
    AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                   const AAX_IDisplayDelegate<T>& display, bool automatable)
        : identifier(identifier ? identifier : ""), name(name ? name : ""), taper(taper.Clone()),
          display(display.Clone()), automatable(automatable)
    {
        // The default comes first because the current value is copied from it. Storing directly
        // means that construction sends no automation request.
        SetDefaultValue(defaultValue);
        normalized.store(normalizedDefault.load());
    }
    AAX_CParameter(const AAX_CParameter&) = delete;
    AAX_CParameter& operator=(const AAX_CParameter&) = delete;

    const char* Identifier() const override { return identifier.c_str(); }
    std::string Name() const override { return name; }
    // The full name when it fits or when there are no shortened names; else the longest
    // shortened name that fits, or the shortest one when none does.
    std::string ShortenedName(int32_t maxChars) const override
    {
        // The negative test must precede the size_t casts, which would turn -1 into a huge length.
        if (maxChars < 0 || shortNames.empty() || size_t(maxChars) >= name.size())
            return name;
        const std::string* best = nullptr;
        const std::string* shortest = nullptr;
        // With "Freq" and "Frq" as short names of "Frequency", a limit of 4 gives "Freq" and a
        // limit of 2 falls back to "Frq". Strict comparisons let the earlier name win a tie.
        for (const std::string& s : shortNames)
        {
            if (s.size() <= size_t(maxChars) && (!best || s.size() > best->size()))
                best = &s;
            if (!shortest || s.size() < shortest->size())
                shortest = &s;
        }
        return best ? *best : *shortest;
    }
    int32_t GetNumberOfSteps() const override { return steps; }
    AAX_EParameterType GetType() const override { return type; }
    double GetNormalizedValue() const override { return normalized.load(std::memory_order_relaxed); }
    double GetNormalizedDefaultValue() const override { return normalizedDefault.load(std::memory_order_relaxed); }
    void UpdateNormalizedValue(double value) override
    {
        // Stored before the delegate is told, so a delegate that reads the parameter back finds
        // the new value.
        normalized.store(value, std::memory_order_relaxed);
        if (automation)
            automation->PostCurrentValue(identifier.c_str(), value);
    }
    bool GetValueString(int32_t maxChars, std::string* text) const override
    {
        return display->ValueToString(GetValue(), maxChars, text);
    }
    bool GetNormalizedValueFromString(const std::string& text, double* value) const override
    {
        // Text becomes a real value, is constrained, then normalised. With a linear taper from 0
        // to 200, "250" is held at 200 and gives 1.0.
        T real{};
        if (!value || !display->StringToValue(text, &real))
            return false;
        *value = taper->RealToNormalized(taper->ConstrainRealValue(real));
        return true;
    }
    // The delegate is not owned and must outlive its use here; passing null returns the parameter
    // to direct storing.
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) override { automation = delegate; }

    T GetValue() const { return taper->NormalizedToReal(GetNormalizedValue()); }
    // With an automation delegate: touch, request, release; without: stored at once.
    void SetValue(T value) { SetNormalizedValue(taper->RealToNormalized(value)); }
    void SetNormalizedValue(double value)
    {
        // On this path the stored value is not written here, so GetValue may still return the old
        // value right after SetValue.
        if (automation)
        {
            automation->Touch(identifier.c_str());
            automation->PostSetValueRequest(identifier.c_str(), value);
            automation->Release(identifier.c_str());
        }
        else
            normalized.store(value, std::memory_order_relaxed);
    }
    // Changes the default only; the current value stays. An out-of-range default is constrained
    // before it is normalised.
    void SetDefaultValue(T value)
    {
        normalizedDefault.store(taper->RealToNormalized(taper->ConstrainRealValue(value)), std::memory_order_relaxed);
    }
    void SetNumberOfSteps(int32_t count)
    {
        // Zero and negative counts are ignored, which keeps the step count positive.
        if (count > 0)
            steps = count;
    }
    void SetType(AAX_EParameterType value) { type = value; }
    void SetName(const std::string& value) { name = value; }
    void Touch()
    {
        if (automation)
            automation->Touch(identifier.c_str());
    }
    void Release()
    {
        if (automation)
            automation->Release(identifier.c_str());
    }
    const AAX_ITaperDelegate<T>& GetTaperDelegate() const { return *taper; }

protected:
    std::string identifier;
    std::string name;
    // Empty unless a derived class fills it; until then ShortenedName returns the full name.
    std::vector<std::string> shortNames;
    std::unique_ptr<AAX_ITaperDelegate<T>> taper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> display;
    AAX_IAutomationDelegate* automation = nullptr;
    std::atomic<double> normalized{0.0};
    std::atomic<double> normalizedDefault{0.0};
    int32_t steps = 128;
    AAX_EParameterType type = AAX_eParameterType_Continuous;
    bool automatable;
};
