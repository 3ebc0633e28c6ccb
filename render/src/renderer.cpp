#include "render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "anti_alias_pass.hpp"
#include "engine/log.hpp"
#include "engine/looks.hpp"
#include "framebuffers.hpp"
#include "gl_state.hpp"
#include "gl_util.hpp"
#include "gl_version.hpp"
#include "mesh_pass.hpp"
#include "particle_pass.hpp"
#include "sky_pass.hpp"
#include "text_cache.hpp"
#include "texture_cache.hpp"
#include "ui_pass.hpp"

namespace render {

using detail::BeginCamera;
using detail::ClearColour;
using detail::ClearFramebuffer;
using detail::EndCamera;
using detail::Framebuffer;
using detail::kGlVersion;
using detail::kMaxTargetSide;
using detail::ReadRgb;

// The frame: the cameras of the scene into their targets and the window (each the sky, its meshes and
// its particles), then the UI on top; the passes share the caches and the frame's numbers.
struct Renderer::Impl {
    explicit Impl(std::shared_ptr<FontLibrary> fonts) : texts(std::move(fonts)) {}

    // Where the screen's cameras draw this frame.
    struct Screen {
        GLuint fbo = 0;
        int width = 0;
        int height = 0;
        bool scaled = false;
    };

    bool Init(std::string* error);
    void DrawScene(engine::Application& app, int width, int height, int sceneWidth, int sceneHeight);
    Screen PrepareScreen(int width, int height, int sceneWidth, int sceneHeight);
    void DrawOffscreenCameras(const std::vector<const CameraDraw*>& cameras);
    void DrawScreenCameras(const std::vector<const CameraDraw*>& cameras, const Screen& screen);
    void DrawCamera(const CameraDraw& camera, int fbWidth, int fbHeight);
    void DrawShadowMap(const std::vector<const CameraDraw*>& cameras, const Screen& screen);

    SceneSource source;
    FrameStats stats;
    std::uint64_t frame = 0;
    SceneView view;
    detail::TextureCache textures;
    detail::TextCache texts;
    detail::FramebufferCache targets;
    Framebuffer scene;  // the screen's cameras when the scene is drawn smaller than the frame, or anti-aliased
    engine::LookSet looks;
    detail::SkyPass sky{stats};
    detail::MeshPass meshes{textures, stats};
    detail::ParticlePass particles{textures, stats};
    detail::UiPass ui{textures, texts, stats};
    detail::AntiAliasPass antiAlias{stats};
};

bool Renderer::Impl::Init(std::string* error) {
    if (!ui.Init(error) || !meshes.Init(error) || !sky.Init(error) || !particles.Init(error) || !antiAlias.Init(error))
        return false;
    textures.Init();
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "OpenGL reported an error while the renderer started";
        return false;
    }
    return true;
}

void Renderer::Impl::DrawCamera(const CameraDraw& cam, int fbWidth, int fbHeight) {
    const int x = static_cast<int>(std::lround(cam.viewport.x * static_cast<float>(fbWidth)));
    const int y = static_cast<int>(std::lround(cam.viewport.y * static_cast<float>(fbHeight)));
    const int w = static_cast<int>(std::lround(cam.viewport.width * static_cast<float>(fbWidth)));
    const int h = static_cast<int>(std::lround(cam.viewport.height * static_cast<float>(fbHeight)));
    if (w <= 0 || h <= 0) return;
    ++stats.cameras;
    BeginCamera(x, y, w, h, cam.clear != CameraClear::Nothing);
    if (cam.clear == CameraClear::Color) ClearColour(cam.background.r, cam.background.g, cam.background.b);

    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 proj = cam.projection     ? *cam.projection
                      : cam.orthographic ? Orthographic(cam.orthographicSize, aspect, cam.nearPlane, cam.farPlane)
                                         : Perspective(cam.fieldOfView, aspect, cam.nearPlane, cam.farPlane);
    const Mat4 viewMat = cam.view ? *cam.view : ViewMatrix(cam.position, cam.rotation);
    const Mat4 viewProj = Multiply(proj, viewMat);
    // The sky fills what the opaque meshes left at the far plane (so only those pixels shade it), before the
    // see-through meshes blend over it.
    meshes.Draw(view, cam, viewMat, viewProj, false);
    if (cam.clear == CameraClear::Sky) sky.Draw(view, true);
    meshes.Draw(view, cam, viewMat, viewProj, true);
    particles.Draw(view, cam, viewMat, viewProj);
    EndCamera();
}

// The screen's cameras draw into a smaller (or larger) framebuffer that is then scaled to the frame; an
// anti-aliased scene goes through one too, smoothed on its way to the frame.
Renderer::Impl::Screen Renderer::Impl::PrepareScreen(int width, int height, int sceneWidth, int sceneHeight) {
    const bool other = sceneWidth != width || sceneHeight != height || looks.antiAliasing;
    bool scaled =
        other && sceneWidth > 0 && sceneHeight > 0 && sceneWidth <= kMaxTargetSide && sceneHeight <= kMaxTargetSide;
    if (scaled && !scene.Prepare(sceneWidth, sceneHeight)) {
        engine::Log::Error("The scene's framebuffer is incomplete; the scene is drawn at the window's size.");
        scaled = false;
    }
    if (!scaled) scene.Release();
    return scaled ? Screen{scene.fbo.id, sceneWidth, sceneHeight, true} : Screen{0, width, height, false};
}

// Offscreen cameras first, so the screen's cameras could show what they drew.
void Renderer::Impl::DrawOffscreenCameras(const std::vector<const CameraDraw*>& cameras) {
    for (const CameraDraw* c : cameras) {
        if (!c->target) continue;
        Framebuffer* t = targets.For(*c->target);
        if (t == nullptr) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo.id);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawCamera(*c, t->width, t->height);
        if (c->target->readBack != nullptr)
            c->target->readBack->SetPixels(t->width, t->height, ReadRgb(t->width, t->height));
    }
}

// The key light's shadow map follows the first camera that draws on the screen (the one the player looks
// through), else the first one.
void Renderer::Impl::DrawShadowMap(const std::vector<const CameraDraw*>& cameras, const Screen& screen) {
    if (cameras.empty()) return;
    const CameraDraw* main = cameras.front();
    for (const CameraDraw* c : cameras)
        if (!c->target) {
            main = c;
            break;
        }
    const int w = main->target ? main->target->width : screen.width;
    const int h = main->target ? main->target->height : screen.height;
    meshes.DrawShadowMap(view, *main, static_cast<int>(std::lround(main->viewport.width * static_cast<float>(w))),
                         static_cast<int>(std::lround(main->viewport.height * static_cast<float>(h))));
}

void Renderer::Impl::DrawScreenCameras(const std::vector<const CameraDraw*>& cameras, const Screen& screen) {
    if (screen.fbo != 0) ClearFramebuffer(screen.fbo, screen.width, screen.height);
    else glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);
    bool onScreen = false;
    for (const CameraDraw* c : cameras) {
        if (c->target) continue;
        DrawCamera(*c, screen.width, screen.height);
        onScreen = true;
    }
    if (!onScreen) {
        // Nothing draws the world: the sky alone behind the screens.
        glViewport(0, 0, screen.width, screen.height);
        sky.Draw(view, false);
    }
}

void Renderer::Impl::DrawScene(engine::Application& app, int width, int height, int sceneWidth, int sceneHeight) {
    view = SceneView{};
    if (source) source(app, view);
    std::vector<const CameraDraw*> cams;
    for (const auto& c : view.cameras) cams.push_back(&c);
    std::stable_sort(cams.begin(), cams.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    ClearFramebuffer(0, width, height);
    const Screen screen = PrepareScreen(width, height, sceneWidth, sceneHeight);
    stats.sceneWidth = screen.width;
    stats.sceneHeight = screen.height;
    DrawShadowMap(cams, screen);
    DrawOffscreenCameras(cams);
    DrawScreenCameras(cams, screen);
    if (screen.scaled && looks.antiAliasing) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        antiAlias.Draw(scene.colour.id, screen.width, screen.height);
    } else if (screen.scaled) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo.id);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ++stats.drawCalls;
    }
    glViewport(0, 0, width, height);
}

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(std::shared_ptr<FontLibrary> fonts, std::string* error) {
#ifndef __EMSCRIPTEN__  // a WebGL2 context is ES 3.0 or it is not made at all
    if (epoxy_gl_version() < kGlVersion.major * 10 + kGlVersion.minor) {
        if (error) *error = std::string(kGlVersion.name) + " is not available";
        return nullptr;
    }
#endif
    std::unique_ptr<Renderer> r(new Renderer());
    r->impl_ = std::make_unique<Impl>(std::move(fonts));
    r->impl_->source = EngineScene{};
    if (!r->impl_->Init(error)) return nullptr;
    return r;
}

// Takes effect at the next DrawFrame. An empty source is allowed: the view then keeps its default
// values.
void Renderer::SetSceneSource(SceneSource source) { impl_->source = std::move(source); }

void Renderer::SetSprite(const std::string& name, engine::Texture2D image) {
    impl_->textures.SetSprite(name, std::move(image));
}

void Renderer::DrawFrame(engine::Application& app, int width, int height, int sceneWidth, int sceneHeight) {
    if (width <= 0 || height <= 0) return;
    Impl& r = *impl_;
    r.stats = {};
    ++r.frame;
    r.textures.BeginFrame(app, r.frame);
    r.texts.BeginFrame(r.frame);
    r.targets.BeginFrame(r.frame);
    // The looks the quality level and the tester chose.
    r.looks = app.Service<engine::Looks>().Current();
    r.meshes.BeginFrame(r.looks);
    if (sceneWidth <= 0 || sceneHeight <= 0) {
        sceneWidth = width;
        sceneHeight = height;
    }
    r.DrawScene(app, width, height, sceneWidth, sceneHeight);
    r.ui.Draw(app, width, height);
    // Strings and pictures not drawn for a while go; meshes go with their geometry.
    r.texts.EndFrame();
    r.textures.EndFrame();
    r.meshes.Evict();
    r.targets.EndFrame();
}

engine::Texture2D Renderer::ReadPixels(int width, int height) const {
    engine::Texture2D out;
    if (width <= 0 || height <= 0) return out;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    out.SetPixels(width, height, ReadRgb(width, height));
    return out;
}

// A reference to the live counters: the next DrawFrame resets them, so copy the result to keep it.
const FrameStats& Renderer::LastFrame() const { return impl_->stats; }

bool Renderer::ReadTarget(std::uint64_t key, engine::Texture2D& into) const {
    const Framebuffer* t = impl_->targets.Find(key);
    if (t == nullptr) return false;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo.id);
    std::vector<std::uint8_t> rgb = ReadRgb(t->width, t->height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return into.SetPixels(t->width, t->height, std::move(rgb));
}

}  // namespace render
