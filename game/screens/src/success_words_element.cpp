/*
 * Pops up a random success word with a shadow text that copies it. ShootRandomWord grows the word,
 * holds it, shrinks it and hides it through two chained tweens, while LateUpdate copies its
 * visibility, text and scale to the shadow, so the tweens handle the word alone.
 */
#include "game/screens/success_words_element.hpp"

#include "engine/random.hpp"

namespace Hushvale {

namespace {
constexpr float kStayTime = 1.0f;
constexpr float kShrinkTime = 0.5f;
}  // namespace

void SuccessWordsElement::Start() {
    if (auto* word = _successWord.Get()) word->Owner().SetActive(false);
    // Hides the shadow at once instead of leaving it up until the first regular LateUpdate.
    LateUpdate();
}

void SuccessWordsElement::LateUpdate() {
    auto* shadow = _shadow.Get();
    if (shadow == nullptr) return;
    const auto* word = _successWord.Get();
    const bool shown = word != nullptr && word->Owner().ActiveSelf();
    if (shadow->Owner().ActiveSelf() != shown) shadow->Owner().SetActive(shown);
    if (!shown) return;
    shadow->text = word->text;
    shadow->GetTransform().SetLocalScale(word->GetTransform().LocalScale());
}

engine::StaticEvent<const std::string&> SuccessWordsElement::WordShown;

void SuccessWordsElement::ShootRandomWord(engine::Vector2 /*position*/, std::function<void()> onStartAction,
                                          std::function<void()> onCompleteAction) {
    auto* word = _successWord.Get();
    // Without a text object or any words neither callback runs, so a caller must not count on
    // them.
    if (word == nullptr || _successWords.empty()) return;
    word->text =
        _successWords[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(_successWords.size())))];
    WordShown.Raise(word->text);
    auto* object = &word->Owner();
    // Set to zero before the object is activated, so the word never appears at its old size.
    object->GetTransform().SetLocalScale({0, 0, 0});
    object->SetActive(true);
    auto& tweens = engine::Tweens();
    // A word may still be on show. Its pending shrink has to go, or it would shrink and hide the
    // new word halfway through.
    _successWordTween.Kill();
    tweens.KillTweensOf(object);
    engine::Ref<engine::SceneObject> element(object);
    // Timeline: 0.5 s to grow, 1 s to stay and 0.5 s to shrink, so onCompleteAction runs about 2 s
    // after the start.
    tweens.Scale(object, {1, 1, 1}, 0.5f)
        .SetEase(engine::Ease::OutBack)
        .OnStart([onStartAction] {
            if (onStartAction) onStartAction();
        })
        .OnComplete([this, element, onCompleteAction] {
            auto* target = element.Get();
            if (target == nullptr) return;
            // The stay is part of the shrink tween, so killing it cuts the stay as well.
            _successWordTween = engine::Tweens()
                                    .Scale(target, {0, 0, 0}, kShrinkTime)
                                    .SetDelay(kStayTime)
                                    .SetEase(engine::Ease::InBack)
                                    .OnComplete([element, onCompleteAction] {
                                        if (onCompleteAction) onCompleteAction();
                                        if (auto* t = element.Get()) t->SetActive(false);
                                    });
        });
}

}  // namespace Hushvale
