#pragma once
// Typed values with a remote key and a default that take the server's value whenever settings arrive.
//
//   RemoteBool enabled{"idfaAuthorizationEnabled", true};
//   if (enabled) ...
#include <memory>
#include <string>

#include "engine/event.hpp"
#include "runtime/vor_log.hpp"

namespace VantorGM {

class VorRemoteSettingsProvider;

class RemoteVariable {
public:
    virtual ~RemoteVariable();
    RemoteVariable(const RemoteVariable&) = delete;
    RemoteVariable& operator=(const RemoteVariable&) = delete;

    engine::Event<> ValueUpdated;
    bool IsUpdated = false;
    std::string RemoteKey;

    virtual std::string ConvertToString() const = 0;
    std::string ToString() const { return ConvertToString(); }
    operator std::string() const { return ConvertToString(); }

protected:
    explicit RemoteVariable(std::string key);
    // Subscribes to arriving settings and takes what is there already; call at the end of the typed
    // constructor, once the default is in place.
    void Bind();
    virtual void UpdateValue() = 0;

    VantorUtilities::VorLog _log{"RemoteVariable", VantorUtilities::DebugLevels::Info};

private:
    void TryUpdateValue(bool isSuccess);
    engine::Subscription _subscription;
};

template <class T>
class RemoteValue : public RemoteVariable {
public:
    RemoteValue(std::string key, T defaultValue)
        : RemoteVariable(std::move(key)), DefaultValue(defaultValue), Value(std::move(defaultValue)) {}
    const T DefaultValue;
    T Value;
    const T& Default() const { return DefaultValue; }
    operator T() const { return Value; }
};

class RemoteInt final : public RemoteValue<int> {
public:
    RemoteInt(std::string key, int defaultValue);
    std::string ConvertToString() const override;

protected:
    void UpdateValue() override;
};

class RemoteBool final : public RemoteValue<bool> {
public:
    RemoteBool(std::string key, bool defaultValue);
    std::string ConvertToString() const override;  // "True" or "False"

protected:
    void UpdateValue() override;
};

class RemoteFloat final : public RemoteValue<float> {
public:
    RemoteFloat(std::string key, float defaultValue);
    std::string ConvertToString() const override;

protected:
    void UpdateValue() override;
};

class RemoteString final : public RemoteValue<std::string> {
public:
    RemoteString(std::string key, std::string defaultValue);
    std::string ConvertToString() const override;

protected:
    void UpdateValue() override;
};

}  // namespace VantorGM
