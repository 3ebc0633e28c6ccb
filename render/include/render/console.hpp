#pragma once
// The debug console: a Dear ImGui window inside the game window, toggled with F1. It shows the frame
// time, the scene's object count, the option registry's categories (sorted by priority) and the tail of
// the log; other layers add their own sections.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.hpp"

namespace engine {
class Application;
}

namespace render {

// Keeps the newest lines of the log for the console.
class LogTail final : public engine::LogSink {
public:
    explicit LogTail(std::size_t capacity = 200) : capacity_(capacity) {}
    void Write(engine::LogChannel channel, std::string_view line) override;
    std::vector<std::string> Lines() const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
};

class DebugConsole {
public:
    DebugConsole();
    ~DebugConsole();
    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    void Toggle() { visible_ = !visible_; }

    // A collapsible section drawn with ImGui calls inside the console window.
    void AddSection(std::string title, std::function<void()> draw);

    // Between ImGui::NewFrame and ImGui::Render.
    void Draw(engine::Application& app, double frameSeconds);

    const std::shared_ptr<LogTail>& Tail() const { return tail_; }

private:
    void DrawOptions();

    bool visible_ = false;
    std::shared_ptr<LogTail> tail_;
    std::vector<std::pair<std::string, std::function<void()>>> sections_;
    double smoothed_ = 0.0;
};

}  // namespace render
