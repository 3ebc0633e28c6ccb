/*
 * Prepares where the performers touch an item, passes triggers on to them, pulses the item's glow
 * and handles its selection and purchase. Anchors are built on first demand from Paths and
 * Anchors, so the data getters and Perform work in any order once those two are filled. The glow
 * runs as a cycle between a timer in Update and two chained tweens, with _emissionEnabled telling
 * which of them has the turn. Selection reaches the interface through static events only.
 */
#include "game/actions/base_item_behaviour.hpp"

#include "engine/application.hpp"
#include "engine/material.hpp"
#include "engine/preferences.hpp"
#include "game/actions/trigger_kinds.hpp"
#include "game/flow/player_data.hpp"
#include "game/flow/player_stats.hpp"

namespace Hushvale {

engine::StaticEvent<BaseItemBehaviour*> BaseItemBehaviour::SelectOnBoardRequested;
engine::StaticEvent<> BaseItemBehaviour::SelectPanelHideRequested;

namespace {
// Looked up on first use and then kept, so no shader lookup happens during static initialization
// or on each glow step.
engine::PropertyId EmissionColorId() {
    static const engine::PropertyId id = engine::Shader::PropertyToID("_EmissionColor");
    return id;
}

// The hands stand a little to either side of the path the designer drew.
constexpr float kHandSpread = 0.06f;

// The hands are the streamer's: they reach over the item from behind it, fingers towards its front
// (the viewer), so the streamer's left hand works on the item's +x side.
engine::Quaternion FacingTheStreamer() { return engine::Quaternion::Euler(0, 180, 0); }
}  // namespace

// PlayScaleUp returns to this scale, so the item must have its proper size by now.
void BaseItemBehaviour::Awake() { _initialScale = GetTransform().LocalScale(); }

// The glow tweens write to _glow and their callbacks hold this. They are killed without
// completing, since completing the first would start the second.
void BaseItemBehaviour::OnDestroy() {
    _emissionEnabled = false;
    _emissionRedTweener.Kill(false);
    _emissionBlackTweener.Kill(false);
}

// Runs once: entries added to Paths or Anchors after the first call are not picked up. Paths and
// points that are already set are kept, so hand-placed ones win over generated ones.
void BaseItemBehaviour::BuildTriggerData() {
    if (_triggerDataBuilt) return;
    _triggerDataBuilt = true;
    auto makePath = [this](const char* trigger, const char* hand, float side, std::vector<Anchor>& out) {
        if (!out.empty()) return;
        auto it = Paths.find(trigger);
        if (it == Paths.end()) return;
        int n = 0;
        for (const auto& local : it->second) {
            auto* anchor = engine::CreateObject(std::string(trigger) + hand + std::to_string(n++), &Owner());
            // A path point at x = 0.1 gives the left hand 0.16 and the right hand 0.04.
            anchor->GetTransform().SetLocalPosition({local.x + side * kHandSpread, local.y, local.z});
            anchor->GetTransform().SetLocalRotation(FacingTheStreamer());
            out.push_back(anchor);
        }
    };
    auto point = [this](const char* trigger) -> engine::SceneObject* {
        auto it = Anchors.find(trigger);
        return it == Anchors.end() ? nullptr : it->second.Get();
    };
    // Turns the anchor object itself. Where neither hand has a point of its own, both get this
    // same object, so moving it moves both.
    auto handPoint = [&point](const char* trigger) -> engine::SceneObject* {
        auto* anchor = point(trigger);
        if (anchor != nullptr) anchor->GetTransform().SetLocalRotation(FacingTheStreamer());
        return anchor;
    };
    for (const auto& kind : kTriggerKinds) {
        // A null accessor means that this body part has no share in the kind. Going by the table
        // keeps this loop free of kind names.
        if (kind.handData != nullptr) {
            auto& data = *kind.handData(*this);
            makePath(kind.key, "Left", 1, data._leftHandPath);
            makePath(kind.key, "Right", -1, data._rightHandPath);
            if (!data._leftHandPoint) data._leftHandPoint = handPoint(kind.key);
            if (!data._rightHandPoint) data._rightHandPoint = handPoint(kind.key);
        }
        if (kind.tongueData != nullptr) {
            auto& data = *kind.tongueData(*this);
            if (!data._tonguePoint) data._tonguePoint = point(kind.key);
        }
    }
}

const ScratchingData& BaseItemBehaviour::GetScratchingData() {
    BuildTriggerData();
    return _scratchingData;
}
const TappingData& BaseItemBehaviour::GetTappingData() {
    BuildTriggerData();
    return _tappingData;
}
const LickingData& BaseItemBehaviour::GetLickingData() {
    BuildTriggerData();
    return _lickingData;
}

// Null when the kind is not done with the hands, so callers have to check before reading a path.
const HandPathData* BaseItemBehaviour::HandData(const TriggerKind& kind) {
    BuildTriggerData();
    return kind.handData != nullptr ? kind.handData(*this) : nullptr;
}

const LickingData* BaseItemBehaviour::TongueData(const TriggerKind& kind) {
    BuildTriggerData();
    return kind.tongueData != nullptr ? kind.tongueData(*this) : nullptr;
}

// Without a performer for the kind the trigger is dropped silently.
void BaseItemBehaviour::Perform(TriggerType type) {
    const auto& kind = TriggerKindOf(type);
    if (auto* performer = kind.Performer()) performer->Perform(*this, kind);
}

void BaseItemBehaviour::Tap() { Perform(TriggerType::Tapping); }
void BaseItemBehaviour::Scratch() { Perform(TriggerType::Scratching); }
void BaseItemBehaviour::Lick() { Perform(TriggerType::Licking); }

void BaseItemBehaviour::ToggleEmission(bool toggle) {
    if (toggle && !_emissionShown) {
        _emissionShown = true;
        _emissionEnabled = true;
        _emissionTime = 0.0f;
        // Items made in code list no parts; every renderer below the item then glows.
        if (_models.empty())
            for (auto* renderer : Owner().GetComponentsInChildren<engine::MeshRenderer>(true))
                _models.push_back({renderer, 0, false});
        // Own copies, so the glow stays on this item even where materials are shared.
        for (auto& entry : _models)
            if (auto* model = entry.Model.Get()) model->Materials();
        return;
    }
    // Both tweens go before the glow is blackened, or one still running would paint its grey back
    // on its next step.
    _emissionRedTweener.Kill(false);
    _emissionBlackTweener.Kill(false);
    _emissionEnabled = false;
    // Only a glow that was once switched on stays dark; an item switched off before that can still start.
    if (_emissionShown) _emissionDark = true;
    ApplyGlow({0, 0, 0, 1});
}

void BaseItemBehaviour::ApplyGlow(engine::Color color) {
    // The pulse sets red, green and blue itself and takes only the alpha from here, so the alpha
    // last applied carries over.
    _initialColor = color;
    for (auto& entry : _models) {
        auto* model = entry.Model.Get();
        if (model == nullptr) continue;
        const auto& materials = model->SharedMaterials();
        for (std::size_t slot = 0; slot < materials.size(); ++slot) {
            // The name's material is left out, so lettering on the item does not glow along.
            if (entry.HasNameMaterial && static_cast<int>(slot) == entry.NameMaterialIndex) continue;
            if (!materials[slot]) continue;
            materials[slot]->EnableKeyword("_EMISSION");
            materials[slot]->SetColor(EmissionColorId(), color);
        }
    }
}

// _emissionFrequency is the wait between pulses in seconds, not a rate. With a wait of 3, a cycle
// lasts about 5 seconds: 3 dark, 1 rising to 0.5 and 1 falling to 0.
void BaseItemBehaviour::Update() {
    if (!_emissionEnabled) return;
    _emissionTime += engine::Application::Current().Clock().deltaTime;
    if (_emissionTime < _emissionFrequency) return;
    _emissionTime = 0.0f;
    // Hands the turn to the tweens; left on, the timer would start a second pulse over a long one.
    // The end of the fading tween switches it on again.
    _emissionEnabled = false;
    _glow = 0.0f;
    auto apply = [this] { ApplyGlow({_glow, _glow, _glow, _initialColor.a}); };
    _emissionRedTweener = engine::Tweens().To(this, &_glow, 0.5f, 1.0f).OnUpdate(apply).OnComplete([this, apply] {
        _emissionBlackTweener = engine::Tweens().To(this, &_glow, 0.0f, 1.0f).OnUpdate(apply).OnComplete([this] {
            _emissionEnabled = true;
            _emissionTime = 0.0f;
        });
    });
}

void BaseItemBehaviour::SelectOnBoard() { SelectOnBoardRequested.Raise(this); }

void BaseItemBehaviour::Select(bool addToInventory) {
    // The block ends the batch before OnSelected is raised, so listeners run after the purchase
    // and not in the middle of it. The stats are saved inside for the same reason: they belong to
    // that commit.
    if (addToInventory && Data) {
        // Paid and owned in one commit: a kill at any instant leaves neither or both.
        engine::PreferenceBatch batch(engine::Prefs());
        auto& player = PlayerData::Instance();
        player.SetCurrencyAmount(player.CurrencyAmount() - Data->Cost());
        player.Inventory().Add(Data->GetGuid().ToString());
        ZelStats::PlayerStats::SaveDirtyStats();
    }
    // Raised for a selection without purchase too, so listeners cannot take it as proof of
    // payment.
    OnSelected.Raise(this);
    ToggleButtonCanvas(false);
}

void BaseItemBehaviour::ToggleButtonCanvas(bool toggle) {
    if (toggle) SelectOnBoardRequested.Raise(this);
    else SelectPanelHideRequested.Raise();
}

void BaseItemBehaviour::PlayScaleUp() {
    _scaleSequence.Kill(false);
    auto& tweens = engine::Tweens();
    _scaleSequence = tweens.CreateSequence();
    // The short first step brings the item back from wherever a killed sequence left it. All
    // targets derive from _initialScale and not from the current scale, so quick repeats never add
    // up; a full run takes 0.33 seconds.
    _scaleSequence.Append(tweens.Scale(&Owner(), _initialScale, 0.03f))
        .Append(tweens.Scale(&Owner(), _initialScale * 1.2f, 0.2f))
        .Append(tweens.Scale(&Owner(), _initialScale, 0.1f));
}

}  // namespace Hushvale
