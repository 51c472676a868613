#include "platform/sdl/soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace wl::sdl::soft {

namespace {

constexpr uint32_t kPair = 0x00FF00FF;  // two 8-bit channels a byte apart, worked on at once

// Each of a pair of channels (up to 255 * 256) divided by 255, rounded.
inline uint32_t pairDiv255(uint32_t v) { return ((v + 0x00800080u + ((v >> 8) & kPair)) >> 8) & kPair; }

// Each of a pair of channels from a to b by w / 256.
inline uint32_t pairLerp(uint32_t a, uint32_t b, uint32_t w) { return ((a * (256 - w) + b * w) >> 8) & kPair; }

// A premultiplied texel scaled by the tint and laid over the pixel.
inline void blendTexel(uint32_t& dst, uint32_t texel, const Tint& t) {
    if (texel == 0) return;
    uint32_t rb = texel & kPair, ag = (texel >> 8) & kPair;
    if (t.r != 256 || t.g != 256 || t.b != 256 || t.a != 256) {
        rb = ((((rb >> 16) * uint32_t(t.r)) >> 8) << 16) | (((rb & 255) * uint32_t(t.b)) >> 8);
        ag = ((((ag >> 16) * uint32_t(t.a)) >> 8) << 16) | (((ag & 255) * uint32_t(t.g)) >> 8);
    }
    const uint32_t keep = 255 - (ag >> 16);
    rb += pairDiv255((dst & kPair) * keep);
    ag += pairDiv255(((dst >> 8) & kPair) * keep);
    dst = rb | (ag << 8);
}

// The values of x at which lo <= t0 + k * x <= hi, narrowing [from, to].
void narrow(float t0, float k, float lo, float hi, float& from, float& to) {
    if (std::fabs(k) < 1e-9f) {
        if (t0 < lo || t0 > hi) to = from - 1;
        return;
    }
    float a = (lo - t0) / k, b = (hi - t0) / k;
    if (a > b) std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
}

}  // namespace

Tint premultiplied(Color tint) {
    auto to256 = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 256.0f)); };
    const float a = std::clamp(tint.a, 0.0f, 1.0f);
    return {to256(tint.r * a), to256(tint.g * a), to256(tint.b * a), to256(a)};
}

void drawQuad(Pixels into, Box clip, const Raster& r, const Quad& q, Tint tint, bool texelForPixel) {
    clip.x0 = std::max(clip.x0, 0), clip.y0 = std::max(clip.y0, 0);
    clip.x1 = std::min(clip.x1, into.w), clip.y1 = std::min(clip.y1, into.h);
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1 || r.w <= 0 || r.h <= 0) return;
    // A quad placed by a transform gone wrong draws nothing rather than garbage.
    if (!std::isfinite(q.pivot.x + q.pivot.y + q.pivotInQuad.x + q.pivotInQuad.y + q.size.x + q.size.y + q.angle)) return;

    if (texelForPixel) {
        const int left = int(std::lround(q.pivot.x - q.pivotInQuad.x)), top = int(std::lround(q.pivot.y - q.pivotInQuad.y));
        const int x0 = std::max(clip.x0, left), x1 = std::min(clip.x1, left + r.w);
        const int y0 = std::max(clip.y0, top), y1 = std::min(clip.y1, top + r.h);
        for (int y = y0; y < y1; ++y) {
            const int ty = q.flipY ? r.h - 1 - (y - top) : y - top;
            const uint32_t* row = r.page + size_t(r.y + ty) * size_t(r.pitch) + r.x;
            uint32_t* out = into.at + size_t(y) * size_t(into.pitch);
            for (int x = x0; x < x1; ++x) blendTexel(out[x], row[q.flipX ? r.w - 1 - (x - left) : x - left], tint);
        }
        return;
    }

    // From a pixel's centre to the raster's texel coordinates (0 to w across it): turned back
    // about the pivot, then from the quad's own corner, mirrored by a flip, scaled to texels.
    const float rad = q.angle * kDegToRad;
    const float c = q.angle == 0 ? 1 : std::cos(rad), s = q.angle == 0 ? 0 : std::sin(rad);
    const float sx = q.size.x / float(r.w), sy = q.size.y / float(r.h);
    if (!(sx > 0) || !(sy > 0)) return;
    const float qx0 = -q.pivotInQuad.x, qx1 = q.size.x - q.pivotInQuad.x;
    const float qy0 = -q.pivotInQuad.y, qy1 = q.size.y - q.pivotInQuad.y;
    const float fx = q.flipX ? -1.0f : 1.0f, fy = q.flipY ? -1.0f : 1.0f;
    const float ox = q.flipX ? qx1 : qx0, oy = q.flipY ? qy1 : qy0;
    // Along a row the texel coordinates step by a fixed amount per pixel.
    const float stepTx = fx * c / sx, stepTy = fy * -s / sy;
    // Sample points more than half a texel beyond the raster read only its transparent border.
    const float loX = -r.reach, hiX = float(r.w) + r.reach, loY = -r.reach, hiY = float(r.h) + r.reach;

    for (int y = clip.y0; y < clip.y1; ++y) {
        const float dy = float(y) + 0.5f - q.pivot.y;
        // Texel coordinates at the pixel centre x = 0.5 - pivot.x + i, as t0 + step * cx.
        const float lx0 = -q.pivot.x * c + dy * s, ly0 = q.pivot.x * s + dy * c;  // at cx = 0
        const float tx0 = fx * (lx0 - ox) / sx, ty0 = fy * (ly0 - oy) / sy;
        float from = float(clip.x0) + 0.5f, to = float(clip.x1) - 0.5f;
        narrow(tx0, stepTx, loX, hiX, from, to);
        narrow(ty0, stepTy, loY, hiY, from, to);
        if (from > to) continue;
        const int xa = std::max(clip.x0, int(std::ceil(from - 0.5f))), xb = std::min(clip.x1 - 1, int(std::floor(to - 0.5f)));
        uint32_t* out = into.at + size_t(y) * size_t(into.pitch);
        // Texel coordinates of the sample point in 16.16 fixed point, stepped along the row.
        const float startX = float(xa) + 0.5f;
        int32_t tx = int32_t(std::lround((tx0 + stepTx * startX - 0.5f) * 65536.0f));
        int32_t ty = int32_t(std::lround((ty0 + stepTy * startX - 0.5f) * 65536.0f));
        const int32_t dtx = int32_t(std::lround(stepTx * 65536.0f)), dty = int32_t(std::lround(stepTy * 65536.0f));
        for (int x = xa; x <= xb; ++x, tx += dtx, ty += dty) {
            const int ix = std::clamp(tx >> 16, -r.border, r.w + r.border - 2);
            const int iy = std::clamp(ty >> 16, -r.border, r.h + r.border - 2);
            const uint32_t wx = (uint32_t(tx) >> 8) & 255, wy = (uint32_t(ty) >> 8) & 255;
            const uint32_t* p = r.page + ptrdiff_t(r.y + iy) * r.pitch + (r.x + ix);
            const uint32_t p00 = p[0], p10 = p[1], p01 = p[r.pitch], p11 = p[r.pitch + 1];
            if ((p00 | p10 | p01 | p11) == 0) continue;
            const uint32_t rb = pairLerp(pairLerp(p00 & kPair, p10 & kPair, wx), pairLerp(p01 & kPair, p11 & kPair, wx), wy);
            const uint32_t ag = pairLerp(pairLerp((p00 >> 8) & kPair, (p10 >> 8) & kPair, wx),
                                         pairLerp((p01 >> 8) & kPair, (p11 >> 8) & kPair, wx), wy);
            blendTexel(out[x], rb | (ag << 8), tint);
        }
    }
}

void drawDot(Pixels into, Box clip, Vec2 at, Color color) {
    const int x = int(std::floor(at.x)), y = int(std::floor(at.y));
    if (x < std::max(clip.x0, 0) || y < std::max(clip.y0, 0) || x >= std::min(clip.x1, into.w) || y >= std::min(clip.y1, into.h))
        return;
    // As a texel of that colour, premultiplied.
    auto to255 = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    const uint32_t a = to255(color.a);
    auto channel = [&](float v) { return (to255(v) * a + 127) / 255; };
    const uint32_t texel = (a << 24) | (channel(color.r) << 16) | (channel(color.g) << 8) | channel(color.b);
    blendTexel(into.at[size_t(y) * size_t(into.pitch) + size_t(x)], texel, Tint{});
}

}  // namespace wl::sdl::soft
