// The console's drawing through Dear ImGui, which only the desktop build has.
#include <imgui.h>

#include "engine/application.hpp"
#include "engine/debug_option_registry.hpp"
#include "render/console.hpp"

namespace render {

// Runs the smoothing even while the console is hidden, so the reading is already settled when it
// opens. The first frame is taken whole; after that a 50 ms frame on a 16 ms reading moves it only
// to 17.02 ms.
void DebugConsole::Draw(engine::Application& app, double frameSeconds) {
    // A steady reading: the frame time eased over about half a second at 60 frames per second.
    smoothed_ = smoothed_ <= 0.0 ? frameSeconds : smoothed_ + (frameSeconds - smoothed_) * 0.03;
    if (!visible_) return;
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(520, 700), ImGuiCond_FirstUseEver);
    // The window's close button clears visible_ through this pointer, the same flag Toggle flips.
    if (ImGui::Begin("Debug console (F1)", &visible_)) {
        const double ms = smoothed_ * 1000.0;
        ImGui::Text("Frame time %.2f ms (%.0f fps)", ms, ms > 0.0 ? 1000.0 / ms : 0.0);
        ImGui::Text("Objects %zu   frame %lld   game time %.1f s", app.GetScene().ObjectCount(),
                    static_cast<long long>(app.Clock().frameCount), app.Clock().time);
        for (auto& [title, draw] : sections_)
            if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) draw();
        DrawOptions();
        if (ImGui::CollapsingHeader("Log", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::BeginChild("log", ImVec2(0, 0), true);
            for (const std::string& line : tail_->Lines()) ImGui::TextUnformatted(line.c_str());
            // Follows new lines only when the view is already at the bottom, so scrolling up to
            // read older ones is not undone.
            if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
            ImGui::EndChild();
        }
    }
    // ImGui needs End after every Begin, even when Begin returns false for a collapsed window.
    ImGui::End();
}

void DebugConsole::DrawOptions() {
    using engine::DebugOptionRegistry;
    using engine::OptionKind;
    for (const auto& section : DebugOptionRegistry::Sections()) {
        // Leaves before PushID, so a closed category keeps the ID stack balanced.
        if (!ImGui::CollapsingHeader(section.category.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
        ImGui::PushID(section.category.c_str());
        for (const DebugOptionRegistry::Item* item : section.items) {
            const engine::OptionEntry& e = item->entry;
            // Scoping by category and name keeps widgets with the same label apart, since ImGui
            // identifies them by label.
            ImGui::PushID(e.name.c_str());
            switch (e.kind) {
                case OptionKind::Text:
                    // Passed through "%s" so that a percent sign in the text is not read as a
                    // format.
                    ImGui::TextDisabled("%s", e.Shown().c_str());
                    ImGui::Indent();
                    ImGui::TextUnformatted(item->value.text.c_str());
                    ImGui::Unindent();
                    break;
                case OptionKind::Integer: {
                    int value = item->value.number;
                    ImGui::SetNextItemWidth(160);
                    // Written once the tester leaves the field or presses Enter, not on every keystroke.
                    ImGui::InputInt(e.Shown().c_str(), &value);
                    // The value is read from the registry again each frame, and SetInteger is what
                    // stores an edit. The second test takes a change that shows up while the field
                    // is not active.
                    if (ImGui::IsItemDeactivatedAfterEdit() || (value != item->value.number && !ImGui::IsItemActive()))
                        DebugOptionRegistry::SetInteger(e.name, value);
                    break;
                }
                case OptionKind::Action:
                    // The registry holds the pending name, so the question replaces the button
                    // only for the action whose name matches. Press runs after this check, so an
                    // action it makes pending shows its question from the next frame.
                    if (DebugOptionRegistry::Pending() == e.name) {
                        ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.2f, 1.0f),
                                           "%s: deletes every preference and quits. Sure?", e.Shown().c_str());
                        if (ImGui::Button("Confirm")) {
                            DebugOptionRegistry::Confirm();
                        }
                        ImGui::SameLine();
                        if (ImGui::Button("Cancel")) DebugOptionRegistry::Cancel();
                    } else if (ImGui::Button(e.Shown().c_str())) {
                        DebugOptionRegistry::Press(e.name);
                    }
                    break;
            }
            ImGui::PopID();
        }
        ImGui::PopID();
    }
}

}  // namespace render
