#pragma once
// Typed key-value preference store. A key holds one value of one kind; reading a key as another kind
// (or a missing key) returns the caller's default.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class PrefKind { Int = 0, Float = 1, String = 2, Bool = 3, Long = 4 };

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual int32_t GetInt(std::string_view key, int32_t def = 0) const = 0;
    virtual float GetFloat(std::string_view key, float def = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view def = "") const = 0;
    virtual bool GetBool(std::string_view key, bool def = false) const = 0;
    virtual int64_t GetLong(std::string_view key, int64_t def = 0) const = 0;

    virtual void SetInt(std::string_view key, int32_t value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void SetBool(std::string_view key, bool value) = 0;
    virtual void SetLong(std::string_view key, int64_t value) = 0;

    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
};

// In-memory store for unit tests.
std::unique_ptr<PreferenceStore> MakeMemoryPreferenceStore();

// SQLite file store, written through on every set. Never returns null.
// - Two games on one data folder share the file: each reads it when it opens and writes every change
//   through, so the last write of a key wins. The other game's commits only make a write or the open
//   wait (a busy time-out, then a few retries); they are never taken for damage.
// - A damaged file keeps every row that still reads: those go into a fresh store and the damaged file
//   is moved aside (one warning line names both paths). A file that is not our store is moved aside
//   and nothing is taken from it.
// - A file or folder that may not be written gives its values read-only: an error says changes will not
//   be saved, and they are kept for the session.
// - When the file cannot be opened at all it logs an error and falls back to a memory store.
std::unique_ptr<PreferenceStore> OpenPreferenceFile(const std::string& path);

}  // namespace engine
