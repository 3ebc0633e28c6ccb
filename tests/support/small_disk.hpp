#pragma once
// A small disk of its own for a test: a tmpfs mounted on a fresh folder, which a filler file can make
// full and give back. Mounting needs root (CI runs as root); elsewhere Mounted() is false.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path folder, const char* size = "1m") : _folder(std::move(folder)) {
        std::filesystem::create_directories(_folder);
        const std::string options = std::string("size=") + size;
        _mounted = ::mount("tmpfs", _folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!_mounted) _why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (_mounted) ::umount2(_folder.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return _mounted; }
    const std::string& Why() const { return _why; }
    const std::filesystem::path& Folder() const { return _folder; }

    // Writes a filler file until the disk has no room left.
    void Fill() {
        std::ofstream out(_folder / ".filler", std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        while (out.write(block.data(), block.size())) out.flush();
    }
    void Free() {
        std::error_code ec;
        std::filesystem::remove(_folder / ".filler", ec);
    }

private:
    std::filesystem::path _folder;
    bool _mounted = false;
    std::string _why;
};

}  // namespace test_support
