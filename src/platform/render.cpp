#include "render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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

// The bounds of a mask's picture in canvas pixels (origin top left), toPixels taking a world point there.
template <class ToPixels>
Rect maskBounds(const SpriteAsset& a, const WorldTransform& w, const ToPixels& toPixels) {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (Vec2 corner : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
        Vec2 local{(corner.x - a.pivot.x) * a.sizeUnits.x, (corner.y - a.pivot.y) * a.sizeUnits.y};
        const Vec2 at = toPixels(w.apply(local));
        const float x = at.x, y = at.y;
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

// One picture or dot as the canvas is handed it, in draw order.
struct Draw {
    const SpriteAsset* asset;  // none: a dot at q.pivot
    Quad q;
    Color tint;
    Coverage coverage;
    bool masked;
    bool particle;
    // Rows from this one down are covered by the opaque rows of nearer pictures.
    float floor;
    Vec2 turn;    // the cosine and sine of the quad's angle
    Rect bounds;  // of the quad on screen, turned as it is
};

// The wholly opaque rows of a nearer picture, in pixels: columns x0 <= x < x1, rows top <= y < bottom.
struct Opaque {
    float x0, x1, top, bottom;
};

constexpr float kOpaqueAlpha = 1 - 0.5f / 255;  // an opacity that rounds to full

// Where the canvas will lay the picture's wholly opaque bottom rows, if it is drawn so that
// they cover whole pixels: upright, unmirrored top to bottom, and at full opacity.
bool opaqueRows(const Draw& d, Opaque& out) {
    const Coverage& c = d.coverage;
    const Quad& q = d.q;
    if (!d.asset || d.masked || !c.known || c.opaqueFromRow >= c.h || q.angle != 0 || q.flipY || d.tint.a < kOpaqueAlpha)
        return false;
    const float left = q.pivot.x - q.pivotInQuad.x, top = q.pivot.y - q.pivotInQuad.y;
    if (std::fabs(q.size.x - float(c.w)) <= 1 && std::fabs(q.size.y - float(c.h)) <= 1) {
        // Drawn at the raster's own size from its rounded corner, a texel to a pixel.
        const float l = std::round(left), t = std::round(top);
        out = {l, l + float(c.w), t + float(c.opaqueFromRow), t + float(c.h)};
        return true;
    }
    // Filtered: a pixel is opaque where its sample reads opaque texels only, half a texel in from
    // the opaque rows' edge; the soft outer edge of the raster is never counted.
    const float perRow = q.size.y / float(c.h);
    out = {std::ceil(left) + 1, std::floor(left + q.size.x) - 1,
           std::ceil(top + (float(c.opaqueFromRow) + 0.5f) * perRow - 0.5f) + 1, std::floor(top + q.size.y) - 1};
    return out.x1 > out.x0 && out.bottom > out.top;
}

// The highest row from which every row down to the screen's bottom lies under one of the opaque
// rectangles, all the way across the picture (columns left <= x < right); the screen's height
// when some column is left open.
float coveredFrom(const std::vector<Opaque>& opaque, std::vector<float>& edges, float left, float right, float h) {
    edges.clear();
    edges.push_back(left);
    edges.push_back(right);
    for (const Opaque& o : opaque) {
        if (o.bottom < h) continue;
        edges.push_back(std::clamp(o.x0, left, right));
        edges.push_back(std::clamp(o.x1, left, right));
    }
    std::sort(edges.begin(), edges.end());
    float floor = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const float a = edges[k], b = edges[k + 1];
        if (b <= a) continue;
        float top = h;
        for (const Opaque& o : opaque)
            if (o.bottom >= h && o.x0 <= a && o.x1 >= b) top = std::min(top, o.top);
        floor = std::max(floor, top);
        if (floor >= h) return h;
    }
    return floor;
}

// The quad's corners on screen, turned clockwise about its pivot as the canvas turns them; turn
// holds the cosine and sine of its angle.
std::array<Vec2, 4> cornersOf(const Quad& q, Vec2 turn) {
    const float c = turn.x, s = turn.y;
    const float x0 = -q.pivotInQuad.x, x1 = q.size.x - q.pivotInQuad.x;
    const float y0 = -q.pivotInQuad.y, y1 = q.size.y - q.pivotInQuad.y;
    auto corner = [&](float x, float y) { return Vec2{q.pivot.x + x * c - y * s, q.pivot.y + x * s + y * c}; };
    return {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
}

Rect boundsOf(const Quad& q, Vec2 turn) {
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (Vec2 p : cornersOf(q, turn)) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The screen area of a draw's quad inside the box x0 <= x < x1, y0 <= y < y1: all of it when its
// bounds lie inside, none when outside, else its outline cut by each side of the box in turn.
double areaInside(const Quad& q, Vec2 turn, const Rect& bounds, float x0, float y0, float x1, float y1) {
    if (x1 <= x0 || y1 <= y0) return 0;
    if (bounds.x >= x0 && bounds.y >= y0 && bounds.x + bounds.width <= x1 && bounds.y + bounds.height <= y1)
        return double(q.size.x) * double(q.size.y);
    if (bounds.x >= x1 || bounds.y >= y1 || bounds.x + bounds.width <= x0 || bounds.y + bounds.height <= y0) return 0;
    const std::array<Vec2, 4> k = cornersOf(q, turn);
    // A convex outline cut by four lines has at most eight corners.
    std::array<Vec2, 8> in, out;
    std::copy(k.begin(), k.end(), in.begin());
    int n = 4;
    auto cut = [&](auto inside, auto meet) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Vec2 a = in[size_t(i)], b = in[size_t((i + 1) % n)];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out[size_t(m++)] = a;
            if (ia != ib) out[size_t(m++)] = meet(a, b);
        }
        in = out;
        n = m;
    };
    auto alongX = [](float x) {
        return [x](Vec2 a, Vec2 b) { return Vec2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto alongY = [](float y) {
        return [y](Vec2 a, Vec2 b) { return Vec2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    cut([x0](Vec2 p) { return p.x >= x0; }, alongX(x0));
    cut([x1](Vec2 p) { return p.x <= x1; }, alongX(x1));
    cut([y0](Vec2 p) { return p.y >= y0; }, alongY(y0));
    cut([y1](Vec2 p) { return p.y <= y1; }, alongY(y1));
    double twice = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2 a = in[size_t(i)], b = in[size_t((i + 1) % n)];
        twice += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    return std::fabs(twice) / 2;
}

bool sameDraw(const Draw& a, const Draw& b) {
    const Quad &p = a.q, &q = b.q;
    return a.asset == b.asset && p.pivot == q.pivot && p.size == q.size && p.pivotInQuad == q.pivotInQuad &&
           p.angle == q.angle && p.flipX == q.flipX && p.flipY == q.flipY && a.tint == b.tint && a.masked == b.masked &&
           a.particle == b.particle && a.floor == b.floor;
}

// The far part kept as a picture is a handful of large pictures; worth a copy of the whole
// screen only when they fill at least half of one.
constexpr size_t kMostKeptDraws = 32;
constexpr double kLeastKeptScreens = 0.5;

// The frame before's far draws, to tell which still stand as they did.
struct FarPart {
    std::vector<Draw> draws;
    float ppu = 0, width = 0, height = 0;
    Color background;
    size_t kept = 0;  // how many of them the canvas holds as a picture
};

}  // namespace

struct DrawLists {
    std::vector<Item> items;
    std::vector<Run> runs;
    std::vector<Rect> masks;
    std::vector<const SpriteAsset*> unprepared;
    std::vector<Draw> draws;
    std::vector<Opaque> opaque;
    std::vector<float> edges;
    std::vector<Vec2> dots;
    FarPart far;
};

Canvas::Canvas() : lists_(std::make_unique<DrawLists>()) {}

Canvas::~Canvas() = default;

DrawStats drawScene(Scene& scene, Canvas& canvas) {
    Camera& cam = scene.camera();
    cam.setScreenSize(canvas.width(), canvas.height());
    const float ppu = cam.pixelsPerUnit();
    const Vec2 c = cam.center();
    // The picture's half width: on a screen wider than the woodland, what lies beside it is not drawn.
    const float halfW = cam.orthoSize * cam.aspect(), halfH = cam.orthoSize;
    const float left = float(cam.pictureLeft()), right = left + float(cam.pictureWidth());
    // Where a world point lands on the screen, in pixels from its top left.
    auto toPixels = [&](Vec2 at) { return Vec2{(at.x - (c.x - halfW)) * ppu + left, ((c.y + halfH) - at.y) * ppu}; };

    DrawLists& lists = *canvas.lists_;
    std::vector<Item>& items = lists.items;
    std::vector<Run>& runs = lists.runs;
    std::vector<Rect>& masks = lists.masks;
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
        bool ownLight = o.ownLight();
        const Object* group = &o;
        for (const Object* p = o.parent(); p; p = p->parent()) {
            ownLight = ownLight || p->ownLight();
            if (p->sortingGroup()) group = p;
        }
        const Color shade = ownLight ? Color{1, 1, 1, 1} : cam.light;
        const float gz = group == &o ? w.z : group->world().z;
        const uint64_t gs = group->serial();
        const auto first = uint32_t(items.size());
        auto shaded = [&](Color c) { return Color{c.r * shade.r, c.g * shade.g, c.b * shade.b, c.a * shade.a}; };
        if (s && s->mask && s->asset) {
            masks.push_back(maskBounds(*s->asset, w, toPixels));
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
    std::vector<const SpriteAsset*>& unprepared = lists.unprepared;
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

    const float screenW = float(canvas.width()), screenH = float(canvas.height());

    // Every quad and dot in view, far to near, placed in pixels.
    std::vector<Draw>& draws = lists.draws;
    draws.clear();
    // Asked once for each run of draws of one picture (an emitter's particles, a row of tiles).
    const SpriteAsset* known = nullptr;
    Coverage coverage;
    for (const Run& run : runs) {
        for (const Item& it : std::span(items).subspan(run.first, run.count)) {
            if (!it.asset) {
                const Vec2 at = toPixels({it.xf.tx, it.xf.ty});
                if (at.x < left || at.y < 0 || at.x >= right || at.y >= screenH || it.tint.a <= 0) continue;
                Quad dot;
                dot.pivot = at;
                draws.push_back({nullptr, dot, it.tint, {}, false, true, screenH, {1, 0}, {at.x, at.y, 1, 1}});
                continue;
            }
            const SpriteAsset& a = *it.asset;
            Vec2 scale = it.xf.scale();
            float w = a.sizeUnits.x * std::fabs(scale.x) * ppu;
            float h = a.sizeUnits.y * std::fabs(scale.y) * ppu;
            if (w < 0.01f || h < 0.01f) continue;
            if (outOfView(it, scale)) continue;
            Quad q;
            q.pivot = toPixels({it.xf.tx, it.xf.ty});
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
            // The angle's cosine and sine read off the matrix (the same turn, without trigonometry).
            const float length = std::hypot(it.xf.a, it.xf.b);
            const Vec2 turn = q.angle == 0 || !(length > 0) ? Vec2{1, 0} : Vec2{it.xf.a / length, -it.xf.b / length};
            if (known != &a) {
                known = &a;
                coverage = canvas.coverage(a, ppu);
            }
            draws.push_back({&a, q, it.tint, coverage, it.masked, it.sub >= 0, screenH, turn, boundsOf(q, turn)});
        }
    }

    // Near to far: each draw learns how far down nearer opaque pictures leave it anything to show.
    std::vector<Opaque>& opaque = lists.opaque;
    opaque.clear();
    float floor = screenH;
    for (size_t i = draws.size(); i-- > 0;) {
        draws[i].floor = floor;
        Opaque o;
        if (floor > 0 && opaqueRows(draws[i], o)) {
            opaque.push_back(o);
            floor = coveredFrom(opaque, lists.edges, left, right, screenH);
        }
    }

    // Dots in a row of one colour go to the canvas together, before whatever is drawn after them.
    std::vector<Vec2>& dots = lists.dots;
    Color dotColor;
    dots.clear();
    auto drawDots = [&] {
        if (!dots.empty()) canvas.drawPoints(dots.data(), int(dots.size()), dotColor);
        dots.clear();
    };
    const double screenArea = double(screenW) * double(screenH);
    // The rows above clipRows show, in the picture; the screen's height: no clip but the picture's.
    const Rect picture{left, 0, right - left, screenH};
    const bool barred = right - left < screenW;
    float clipRows = screenH;
    auto clipTo = [&](float rows) {
        if (rows == clipRows) return;
        drawDots();
        clipRows = rows;
        if (rows >= screenH) {
            canvas.setClip(barred ? &picture : nullptr);
        } else {
            const Rect above{left, 0, right - left, rows};
            canvas.setClip(&above);
        }
    };

    // The far draws that stand as they stood the frame before, while nothing about the view changed.
    FarPart& far = lists.far;
    const bool sameView =
        far.ppu == ppu && far.width == screenW && far.height == screenH && far.background == cam.background;
    size_t standing = 0;
    while (sameView && standing < std::min(far.draws.size(), draws.size()) && draws[standing].asset &&
           !draws[standing].masked && sameDraw(draws[standing], far.draws[standing]))
        ++standing;

    canvas.begin(cam.background, picture);
    size_t first = 0, keepUntil = SIZE_MAX;
    if (far.kept > 0 && standing >= far.kept && canvas.layKept()) {
        first = far.kept;
        stats.fill.kept = 1;
    } else {
        far.kept = 0;
        double screens = 0;
        for (size_t i = 0; i < standing; ++i)
            screens += areaInside(draws[i].q, draws[i].turn, draws[i].bounds, left, 0, right, std::min(draws[i].floor, screenH)) / screenArea;
        if (screens >= kLeastKeptScreens && canvas.canKeep()) {
            canvas.startKeeping();
            keepUntil = standing;
            far.kept = standing;
        }
    }
    far.draws.assign(draws.begin(), draws.begin() + ptrdiff_t(std::min(draws.size(), kMostKeptDraws)));
    far.ppu = ppu, far.width = screenW, far.height = screenH, far.background = cam.background;
    // Nothing is drawn beside the picture.
    if (barred) canvas.setClip(&picture);
    auto laidDown = [&] {
        canvas.stopKeeping();
        canvas.setClip(barred ? &picture : nullptr);
        clipRows = screenH;
        stats.fill.kept = 1;
    };

    for (size_t i = first; i < draws.size(); ++i) {
        if (i == keepUntil) laidDown();
        const Draw& d = draws[i];
        if (!d.asset) {
            if (d.q.pivot.y >= d.floor) {
                stats.fill.hidden += 1 / screenArea;
                continue;
            }
            if (!(d.q.pivot.y < clipRows)) clipTo(d.floor);
            if (!dots.empty() && !(d.tint == dotColor)) drawDots();
            dotColor = d.tint;
            dots.push_back(d.q.pivot);
            stats.fill.screens += 1 / screenArea;
            ++stats.particles;
            continue;
        }
        drawDots();
        const double onScreen = areaInside(d.q, d.turn, d.bounds, left, 0, right, screenH);
        const float bottom = d.bounds.y + d.bounds.height;
        if (!d.masked) {
            // Cut off below its floor where it reaches that far, and never by a clip meant for another.
            if (bottom > std::min(d.floor, clipRows)) clipTo(d.floor);
            const double shown = bottom <= d.floor ? onScreen : areaInside(d.q, d.turn, d.bounds, left, 0, right, std::min(d.floor, screenH));
            stats.fill.hidden += (onScreen - shown) / screenArea;
            if (shown <= 0) continue;
            canvas.draw(*d.asset, ppu, d.q, d.tint);
            stats.fill.screens += shown / screenArea;
            stats.fill.transparent += shown * d.coverage.transparent / screenArea;
        } else {
            if (masks.empty()) continue;
            for (const Rect& m : masks) {
                const float x0 = std::max(left, m.x), x1 = std::min(right, m.x + m.width);
                const Rect inside{x0, m.y, std::max(0.0f, x1 - x0), std::max(0.0f, std::min(m.y + m.height, d.floor) - m.y)};
                canvas.setClip(&inside);
                canvas.draw(*d.asset, ppu, d.q, d.tint);
                const double shown = areaInside(d.q, d.turn, d.bounds, x0, std::max(0.0f, m.y), x1,
                                                std::min(screenH, inside.y + inside.height));
                stats.fill.screens += shown / screenArea;
                stats.fill.transparent += shown * d.coverage.transparent / screenArea;
            }
            canvas.setClip(barred ? &picture : nullptr);
            clipRows = screenH;
        }
        if (d.particle) ++stats.particles; else ++stats.sprites;
    }
    drawDots();
    if (keepUntil == draws.size()) laidDown();
    canvas.end();
    return stats;
}

}  // namespace wl
