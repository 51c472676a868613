#include "render.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "particles.h"
#include "resources.h"
#include "scene.h"

namespace wl {

namespace {

// What one object draws: its sprite, then its particles in their order.
struct Item {
    int sub;  // -1: the object's sprite; 0 on: its particles, in order
    const SpriteAsset* asset;  // none: a one-pixel dot at the transform's place
    WorldTransform xf;
    Color tint;
    bool flipX;
    bool masked;
};

// An object's items, contiguous in the list, with what orders it among the others. Runs are
// sorted rather than items: an emitter's thousand particles move as one.
struct Run {
    float groupZ;          // the depth of the outermost sorting group above, or the object's own
    uint64_t groupSerial;
    float z;
    uint64_t serial;
    uint32_t first, count;  // its items
};

// The bounds of a mask's picture in canvas pixels (origin top left).
Rect maskBounds(const SpriteAsset& a, const WorldTransform& w, Vec2 viewTopLeft, float ppu) {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (Vec2 corner : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
        Vec2 local{(corner.x - a.pivot.x) * a.sizeUnits.x, (corner.y - a.pivot.y) * a.sizeUnits.y};
        Vec2 at = w.apply(local);
        float x = (at.x - viewTopLeft.x) * ppu, y = (viewTopLeft.y - at.y) * ppu;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// An upright sprite gets whole-pixel edges, so that tiles laid edge to edge leave no hairline.
void snapToPixels(Quad& q) {
    float left = std::round(q.pivot.x - q.pivotInQuad.x), right = std::round(q.pivot.x - q.pivotInQuad.x + q.size.x);
    float top = std::round(q.pivot.y - q.pivotInQuad.y), bottom = std::round(q.pivot.y - q.pivotInQuad.y + q.size.y);
    if (right - left < 1 || bottom - top < 1) return;
    Vec2 rel{q.pivotInQuad.x / q.size.x, q.pivotInQuad.y / q.size.y};
    q.size = {right - left, bottom - top};
    q.pivotInQuad = {rel.x * q.size.x, rel.y * q.size.y};
    q.pivot = {left + q.pivotInQuad.x, top + q.pivotInQuad.y};
}

// Where a sprite is drawn: the one place the draw reads an object's world matrix. Bodies are
// drawn between their last two physics steps, so falling things move on every frame.
WorldTransform drawTransform(const Scene& scene, const Object& o) { return scene.drawMatrix(o); }

}  // namespace

DrawStats drawScene(Scene& scene, Canvas& canvas) {
    Camera& cam = scene.camera();
    cam.setScreenSize(canvas.width(), canvas.height());
    const float ppu = cam.pixelsPerUnit();
    const Vec2 c = cam.center();
    const float halfW = cam.orthoSize * cam.aspect(), halfH = cam.orthoSize;

    // Kept from frame to frame: the draw allocates nothing once the woodland stops growing.
    static thread_local std::vector<Item> items;
    static thread_local std::vector<Run> runs;
    static thread_local std::vector<Rect> masks;
    items.clear();
    runs.clear();
    masks.clear();
    DrawStats stats;
    scene.forEachObject([&](Object& o) {
        Sprite* s = o.sprite();
        ParticleEmitter* pe = o.particles();
        const bool drawsParticles = pe && (pe->sprite || pe->points) && pe->count() > 0;
        if (!(s && s->shown && s->asset) && !drawsParticles) return;
        if (!o.activeInHierarchy()) return;
        const WorldTransform w = drawTransform(scene, o);
        Color shade = o.shade();
        const Object* group = &o;
        for (const Object* p = o.parent(); p; p = p->parent()) {
            Color ps = p->shade();
            shade = {shade.r * ps.r, shade.g * ps.g, shade.b * ps.b, shade.a * ps.a};
            if (p->sortingGroup()) group = p;
        }
        const float gz = group == &o ? w.z : group->world().z;
        const uint64_t gs = group->serial();
        const auto first = uint32_t(items.size());
        auto shaded = [&](Color c) { return Color{c.r * shade.r, c.g * shade.g, c.b * shade.b, c.a * shade.a}; };
        if (s && s->mask && s->asset) {
            masks.push_back(maskBounds(*s->asset, w, {c.x - halfW, c.y + halfH}, ppu));
        } else if (s && s->shown && s->asset && s->color.a > 0 && s->fillScreen) {
            // The sprite scaled to the view and placed so that its pivot lands where it covers it.
            WorldTransform full;
            full.a = 2 * halfW / s->asset->sizeUnits.x;
            full.d = 2 * halfH / s->asset->sizeUnits.y;
            full.tx = c.x - halfW + s->asset->pivot.x * 2 * halfW;
            full.ty = c.y - halfH + s->asset->pivot.y * 2 * halfH;
            full.z = w.z;
            items.push_back({-1, s->asset, full, shaded(s->color), false, false});
        } else if (s && s->shown && s->asset && s->color.a > 0) {
            items.push_back({-1, s->asset, w, shaded(s->color), s->flipX, s->masked});
        }
        if (drawsParticles) {
            int i = 0;
            for (const Particle& p : pe->particles()) {
                Vec2 at = pe->worldPosition(p);
                float life = p.lifetime > 0 ? p.age / p.lifetime : 1;
                Color tint = shaded(p.color);
                if (pe->fadeOut) tint.a *= 1 - life;
                WorldTransform px;
                if (pe->points) {
                    px.tx = at.x;
                    px.ty = at.y;
                    px.z = w.z;
                    items.push_back({i++, nullptr, px, tint, false, false});
                    continue;
                }
                float size = p.size * (1 + (pe->endSizeFactor - 1) * life);
                px.a = size / pe->sprite->sizeUnits.x;
                px.d = size / pe->sprite->sizeUnits.y;
                px.tx = at.x;
                px.ty = at.y;
                px.z = w.z;
                items.push_back({i++, pe->sprite, px, tint, false, false});
            }
        }
        if (items.size() > first) runs.push_back({gz, gs, w.z, o.serial(), first, uint32_t(items.size()) - first});
    });
    // (group, z, serial) tells every two objects apart, so a plain sort gives the stable order
    // without the temporary buffer a stable sort allocates.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        if (a.groupZ != b.groupZ) return a.groupZ > b.groupZ;
        if (a.groupSerial != b.groupSerial) return a.groupSerial < b.groupSerial;
        if (a.z != b.z) return a.z > b.z;  // far first
        return a.serial < b.serial;
    });

    // Cheap cull: the sprite's bounding circle around its pivot.
    auto outOfView = [&](const Item& it, Vec2 scale) {
        const SpriteAsset& a = *it.asset;
        float reach = (std::max(a.sizeUnits.x * std::fabs(scale.x), a.sizeUnits.y * std::fabs(scale.y))) * 1.5f;
        return std::fabs(it.xf.tx - c.x) > halfW + reach || std::fabs(it.xf.ty - c.y) > halfH + reach;
    };
    // Tallest first, so that the shelves of an atlas page are filled evenly and fewer pages are
    // taken; each sprite once.
    static thread_local std::vector<const SpriteAsset*> unprepared;
    unprepared.clear();
    for (const Item& it : items) {
        if (!it.asset || (it.asset->texture && it.asset->texturePpu == ppu)) continue;
        if (!outOfView(it, it.xf.scale())) unprepared.push_back(it.asset);
    }
    std::sort(unprepared.begin(), unprepared.end(), [](const SpriteAsset* a, const SpriteAsset* b) {
        if (a->sizeUnits.y != b->sizeUnits.y) return a->sizeUnits.y > b->sizeUnits.y;
        return a->path < b->path;
    });
    unprepared.erase(std::unique(unprepared.begin(), unprepared.end()), unprepared.end());
    for (const SpriteAsset* a : unprepared) canvas.prepare(*a, ppu);

    // Dots in a row of one colour go to the canvas together, before whatever is drawn after them.
    static thread_local std::vector<Vec2> dots;
    Color dotColor;
    dots.clear();
    auto drawDots = [&] {
        if (!dots.empty()) canvas.drawPoints(dots.data(), int(dots.size()), dotColor);
        dots.clear();
    };
    const float screenW = float(canvas.width()), screenH = float(canvas.height());

    canvas.begin(cam.background);
    for (const Run& run : runs) {
        for (const Item& it : std::span(items).subspan(run.first, run.count)) {
            if (!it.asset) {
                Vec2 at{(it.xf.tx - (c.x - halfW)) * ppu, ((c.y + halfH) - it.xf.ty) * ppu};
                if (at.x < 0 || at.y < 0 || at.x >= screenW || at.y >= screenH || it.tint.a <= 0) continue;
                if (!dots.empty() && !(it.tint == dotColor)) drawDots();
                dotColor = it.tint;
                dots.push_back(at);
                ++stats.particles;
                continue;
            }
            drawDots();
            const SpriteAsset& a = *it.asset;
            Vec2 scale = it.xf.scale();
            float w = a.sizeUnits.x * std::fabs(scale.x) * ppu;
            float h = a.sizeUnits.y * std::fabs(scale.y) * ppu;
            if (w < 0.01f || h < 0.01f) continue;
            if (outOfView(it, scale)) continue;
            Quad q;
            q.pivot = {(it.xf.tx - (c.x - halfW)) * ppu, ((c.y + halfH) - it.xf.ty) * ppu};
            q.size = {w, h};
            bool fx = (scale.x < 0) != it.flipX;
            bool fy = scale.y < 0;
            q.flipX = fx;
            q.flipY = fy;
            float px = fx ? 1 - a.pivot.x : a.pivot.x;
            float py = fy ? a.pivot.y : 1 - a.pivot.y;  // measured from the top
            q.pivotInQuad = {px * w, py * h};
            // World angle is counter-clockwise; the screen's y points down, so it turns clockwise there.
            float angle = std::atan2(it.xf.b, it.xf.a) * kRadToDeg;
            q.angle = -angle;
            if (std::fabs(angle) < 1e-3f) snapToPixels(q);
            if (!it.masked) {
                canvas.draw(a, ppu, q, it.tint);
            } else {
                if (masks.empty()) continue;
                for (const Rect& m : masks) {
                    canvas.setClip(&m);
                    canvas.draw(a, ppu, q, it.tint);
                }
                canvas.setClip(nullptr);
            }
            if (it.sub < 0) ++stats.sprites; else ++stats.particles;
        }
    }
    drawDots();
    canvas.end();
    return stats;
}

}  // namespace wl
