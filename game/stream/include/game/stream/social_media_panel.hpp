#pragma once
// The social card posted after a successful performance: the stream's photo, four viewer comments
// popping in one after another and four reaction counters counting up from zero. When the counters
// have all finished the card raises ReactionsCompleted, once per opening.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace Hushvale {

class SocialMediaComment : public engine::Component {
public:
    // A comment bubble starts to pop in (for its sound).
    static engine::StaticEvent<> Popped;

    engine::Ref<engine::Text> _text;
    engine::Ref<engine::SceneObject> _container;

    void Initialize(const std::string& text);
    void PlayScaleAnimation(float delay);
    void Dispose();

private:
    engine::Ref<engine::RectTransform> _rect;
};

class SocialMediaReactionBehaviour : public engine::Component {
public:
    engine::Event<> ReactionsCompleted;
    // A counter shows a new number: (the number, the one it counts up to); raised every frame it moves.
    static engine::StaticEvent<int, int> CounterTicked;

    engine::Ref<engine::Text> _likeCountText;
    engine::Ref<engine::Text> _commentCountText;
    engine::Ref<engine::Text> _sendCountText;
    engine::Ref<engine::Text> _dislikeCountText;

    // The argument is not used: completion is reported through ReactionsCompleted.
    void StartReactionSequence(std::function<void()> onComplete);
    void SetCount(engine::Text* text, int count, std::function<void()> onComplete);
    void Dispose();

private:
    engine::Routine WaitForReactions(int finishCount);
    std::vector<engine::Tween> _counterTweeners;
    int _completedReactionsCount = 0;
    engine::RoutineHandle _reactionDetectionRoutine;
};

class SocialMediaPanel : public engine::Component {
public:
    static engine::StaticEvent<> ReactionsCompleted;

    engine::Ref<engine::RawImage> _photo;
    engine::Ref<engine::SceneObject> _container;
    engine::Ref<engine::SceneObject> _innerContainer;
    engine::Ref<SocialMediaReactionBehaviour> _socialMediaReaction;
    // Makes one comment bubble under the given parent (the scene's bubble template).
    std::function<SocialMediaComment*(engine::SceneObject* parent)> _commentTemplate;
    engine::Ref<engine::SceneObject> _commentParent;
    std::vector<std::string> _commentTexts;

    void Open(engine::TextureId photo);
    void Close();
    bool IsOpen() const;
    const std::vector<engine::Ref<SocialMediaComment>>& Comments() const { return _comments; }
    engine::TextureId Photo() const { return _texture; }

protected:
    void Awake() override;
    void OnDisable() override;

private:
    void Initialize();
    void CreateComments();
    void Dispose();
    void OnReactionsCompleted();

    engine::TextureId _texture = engine::kNoTexture;
    std::vector<engine::Ref<SocialMediaComment>> _comments;
    engine::Subscription _reactionsCompleted;
};

}  // namespace Hushvale
