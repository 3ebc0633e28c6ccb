/*
 * Runs the social card from opening to closing. Open shows the photo, creates the comment bubbles
 * with staggered pops and starts four counter tweens; each finished tween raises a shared count,
 * and a routine waiting on that count raises the reaction event, which the panel passes on as its
 * static one. Close hides the card and disposes of bubbles, tweens and routine, which also resets
 * the count for the next opening.
 */
#include "game/stream/social_media_panel.hpp"

#include <string>

#include "engine/application.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/ui_texture.hpp"

namespace Hushvale {

engine::StaticEvent<> SocialMediaPanel::ReactionsCompleted;
engine::StaticEvent<> SocialMediaComment::Popped;
engine::StaticEvent<int, int> SocialMediaReactionBehaviour::CounterTicked;

namespace {
engine::RoutineRunner& Runner() { return engine::Application::Current().Service<engine::RoutineRunner>(); }
}  // namespace

// ---- comment bubble ----

void SocialMediaComment::Initialize(const std::string& text) {
    _rect = engine::Ref<engine::RectTransform>(Owner().GetComponent<engine::RectTransform>());
    auto* container = _container.Get();
    // The scale goes to zero before the container is activated, so the bubble is not seen at full
    // size ahead of its pop.
    if (container != nullptr) container->GetTransform().SetLocalScale({0, 0, 0});
    if (auto* label = _text.Get()) label->text = text;
    if (container != nullptr) container->SetActive(true);
    // Size the bubble to its text before it shows: innermost layouts last to first.
    const auto& children = Owner().Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it != nullptr) engine::RebuildLayoutNow(**it);
}

void SocialMediaComment::PlayScaleAnimation(float delay) {
    auto* container = _container.Get();
    if (container == nullptr) return;
    container->GetTransform().SetLocalScale({0, 0, 0});
    // Popped is tied to the tween's start rather than to this call, so its sound goes with the
    // bubble and not with the scheduling.
    engine::Tweens().Scale(container, {1, 1, 1}, 0.5f).SetDelay(delay).OnStart([] { Popped.Raise(); });
}

void SocialMediaComment::Dispose() {
    auto* container = _container.Get();
    if (container == nullptr) return;
    container->GetTransform().SetLocalScale({0, 0, 0});
    // A pop still waiting for its delay must not scale the container up again after this.
    engine::Tweens().KillTweensOf(container);
}

// ---- counters ----

void SocialMediaReactionBehaviour::StartReactionSequence(std::function<void()> /*onComplete*/) {
    const int likes = engine::Random::Range(100, 800);
    const int comments = engine::Random::Range(50, 200);
    const int shares = engine::Random::Range(20, 500);
    // A draw of 0 is possible here: that counter keeps its "0" and raises no tick, yet its tween
    // still completes and counts towards the four.
    const int dislikes = engine::Random::Range(0, 100);
    auto done = [this] { ++_completedReactionsCount; };
    SetCount(_likeCountText.Get(), likes, done);
    SetCount(_commentCountText.Get(), comments, done);
    SetCount(_sendCountText.Get(), shares, done);
    SetCount(_dislikeCountText.Get(), dislikes, done);
    // Only one wait may run, or two of them would each raise ReactionsCompleted.
    if (!_reactionDetectionRoutine.Empty()) Runner().Stop(_reactionDetectionRoutine);
    _reactionDetectionRoutine = Runner().Start(WaitForReactions(4), this);
}

void SocialMediaReactionBehaviour::SetCount(engine::Text* text, int count, std::function<void()> onComplete) {
    engine::Ref<engine::Text> label(text);
    // The getter and setter share this number through the pointer, so it lives as long as the
    // tween holds them, well after SetCount has returned.
    auto value = std::make_shared<int>(0);
    auto tween = engine::Tweens()
                     .To(
                         this, [value] { return *value; },
                         [value, label, count](int v) {
                             // Eased steps can give the same whole number twice: for 0, 0, 1 only
                             // the last changes the text and raises a tick.
                             if (v == *value) return;
                             *value = v;
                             // The label is held by reference because it may be gone before the
                             // three seconds are over; the tick is raised even then.
                             if (auto* t = label.Get()) t->text = std::to_string(v);
                             CounterTicked.Raise(v, count);
                         },
                         count, 3.0f)
                     .SetEase(engine::Ease::OutSine)
                     .OnComplete([onComplete] {
                         if (onComplete) onComplete();
                     });
    if (auto* t = label.Get()) t->text.assign(1, '0');  // assign: g++ 12 warns wrongly on = "0" here
    _counterTweeners.push_back(tween);
}

engine::Routine SocialMediaReactionBehaviour::WaitForReactions(int finishCount) {
    auto finished = [this, finishCount] { return _completedReactionsCount >= finishCount; };
    co_yield engine::WaitUntil(finished);
    // The handle is emptied first because a listener may close the card: Dispose then does not try
    // to stop the routine that is raising this event.
    _reactionDetectionRoutine = {};
    ReactionsCompleted.Raise();
}

void SocialMediaReactionBehaviour::Dispose() {
    // Without this reset the four completions of the last opening would satisfy the next wait at
    // once.
    _completedReactionsCount = 0;
    for (auto& tween : _counterTweeners) tween.Kill(false);
    _counterTweeners.clear();
    if (!_reactionDetectionRoutine.Empty()) {
        Runner().Stop(_reactionDetectionRoutine);
        _reactionDetectionRoutine = {};
    }
}

// ---- card ----

void SocialMediaPanel::Awake() {
    if (auto* inner = _innerContainer.Get()) inner->GetTransform().SetLocalScale({0, 0, 0});
}

void SocialMediaPanel::OnDisable() { Close(); }

bool SocialMediaPanel::IsOpen() const {
    auto* container = _container.Get();
    return container != nullptr && container->ActiveSelf();
}

// Opening again with the same photo does not release it. Close leaves the photo alone too, so
// Photo() still returns it until the next Open replaces it.
void SocialMediaPanel::Open(engine::TextureId photo) {
    // The card owns the photo it shows: the last level's goes when the next one comes, or every level
    // of a session would keep its picture.
    if (_texture != engine::kNoTexture && _texture != photo)
        engine::Application::Current().Service<engine::TextureRegistry>().Release(_texture);
    _texture = photo;
    if (auto* container = _container.Get()) container->SetActive(true);
    if (auto* inner = _innerContainer.Get())
        engine::Tweens().Scale(inner, {1, 1, 1}, 0.5f).SetEase(engine::Ease::OutSine);
    Initialize();
}

void SocialMediaPanel::Initialize() {
    if (auto* photo = _photo.Get()) photo->texture = _texture;
    CreateComments();
    if (auto* reactions = _socialMediaReaction.Get()) {
        reactions->StartReactionSequence(nullptr);
        // OnReactionsCompleted and Dispose both drop the subscription, so it is made anew for each
        // opening; the check prevents a second one.
        if (!_reactionsCompleted)
            _reactionsCompleted =
                reactions->ReactionsCompleted.Subscribe(this, &SocialMediaPanel::OnReactionsCompleted);
    }
}

void SocialMediaPanel::CreateComments() {
    auto* parent = _commentParent.Get();
    if (!_commentTemplate || parent == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        auto* comment = _commentTemplate(parent);
        // A bubble that could not be made is skipped, but its place in the timing stays empty.
        if (comment == nullptr) continue;
        _comments.emplace_back(comment);
        // The texts repeat when there are fewer than four: with two, the bubbles show texts 0, 1,
        // 0, 1. With none they are empty.
        comment->Initialize(_commentTexts.empty() ? std::string()
                                                  : _commentTexts[static_cast<std::size_t>(i) % _commentTexts.size()]);
        engine::RebuildLayoutNow(*parent);
        // The delays are 0, 0.5, 1 and 1.5 seconds, and a pop lasts 0.5, so each bubble starts as
        // the one before it ends.
        comment->PlayScaleAnimation(static_cast<float>(i) * 0.5f);
    }
    engine::RebuildLayoutNow(*parent);
}

void SocialMediaPanel::OnReactionsCompleted() {
    // The subscription is dropped before the event goes out, so a listener that opens the card
    // again gets a fresh one.
    _reactionsCompleted.Reset();
    engine::Log::Record(engine::LogChannel::Info, "Reactions completed");
    ReactionsCompleted.Raise();
}

// This can run again through OnDisable on a card already closed; the second run finds no bubbles,
// tweens or routine left to end.
void SocialMediaPanel::Close() {
    if (auto* container = _container.Get()) container->SetActive(false);
    Dispose();
}

void SocialMediaPanel::Dispose() {
    for (auto& ref : _comments) {
        if (auto* comment = ref.Get()) {
            // The bubble's tweens are killed while its container still exists, before the object
            // is destroyed.
            comment->Dispose();
            engine::Destroy(&comment->Owner());
        }
    }
    _comments.clear();
    if (auto* reactions = _socialMediaReaction.Get()) reactions->Dispose();
    _reactionsCompleted.Reset();
}

}  // namespace Hushvale
