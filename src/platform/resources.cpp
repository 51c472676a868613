#include "resources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "content.h"

namespace wl {

namespace {

constexpr float kMaxSvgUnits = 100000;  // a thousand world units: far wider than the woodland
constexpr float kMaxPivot = 10;         // in sprite sizes from its corner

bool readFile(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The value of attribute `name` on the root <svg ...> element, or empty.
std::string rootAttribute(const std::string& svg, const std::string& name) {
    size_t open = svg.find("<svg");
    if (open == std::string::npos) return {};
    size_t close = svg.find('>', open);
    std::string tag = svg.substr(open, close == std::string::npos ? std::string::npos : close - open);
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos) {
        key = "\n" + name + "=\"";
        at = tag.find(key);
    }
    if (at == std::string::npos) return {};
    size_t start = at + key.size();
    size_t end = tag.find('"', start);
    return end == std::string::npos ? std::string{} : tag.substr(start, end - start);
}

// A WAV file's length in seconds from its header, 0 if it is not a PCM WAV we can read.
// A PCM WAV file's length in seconds from its header alone (the fmt chunk's byte rate and the
// data chunk's size), reading the chunks' headers and skipping their bodies: the samples are the
// mixer's business, and reading every clip whole held up the start. 0 if it is not one.
float wavFileSeconds(const std::string& file, bool& readable) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    readable = bool(in);
    if (!in) return 0;
    const std::streamoff length = in.tellg();
    in.seekg(0);
    auto u32 = [](const char* p) {
        return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
               uint32_t(uint8_t(p[3])) << 24;
    };
    char head[12];
    if (length < 44 || !in.read(head, 12) || std::string_view(head, 4) != "RIFF" || std::string_view(head + 8, 4) != "WAVE")
        return 0;
    uint32_t byteRate = 0;
    std::streamoff at = 12;
    char chunk[8], fmt[12];
    while (at + 8 <= length && in.seekg(at) && in.read(chunk, 8)) {
        const uint32_t size = u32(chunk + 4);
        const std::string_view id(chunk, 4);
        if (id == "fmt " && at + 20 <= length && in.read(fmt, 12)) byteRate = u32(fmt + 8);
        if (id == "data") return byteRate ? float(size) / float(byteRate) : 0;
        at += 8 + std::streamoff(size) + (size & 1);
    }
    return 0;
}

// The numbers of an attribute, all finite and at most `limit` in size; false if there are not `n`.
bool finiteNumbers(const std::string& text, float* out, int n, float limit) {
    const char* at = text.c_str();
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(at, &end);
        if (end == at || !std::isfinite(out[i]) || std::fabs(out[i]) > limit) return false;
        at = end;
        while (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n' || *at == '\r') ++at;
    }
    return *at == '\0';
}

}  // namespace

bool parseSvgHeader(const std::string& svg, Vec2& sizeUnits, Vec2& pivot, std::string& why) {
    std::string box = rootAttribute(svg, "viewBox");
    // A sprite's size in world units follows from the view box: nan, inf or 1e30 there would carry
    // through every transform it touches.
    float b[4] = {};
    if (box.empty() || !finiteNumbers(box, b, 4, kMaxSvgUnits) || b[2] <= 0 || b[3] <= 0) {
        why = "the root <svg> element has no viewBox=\"0 0 W H\" with W and H above 0 and at most " +
              std::to_string(int(kMaxSvgUnits));
        return false;
    }
    sizeUnits = {b[2] / 100.0f, b[3] / 100.0f};
    pivot = {0.5f, 0.5f};
    std::string p = rootAttribute(svg, "data-pivot");
    float pv[2] = {};
    if (!p.empty()) {
        if (!finiteNumbers(p, pv, 2, kMaxPivot)) {
            why = "data-pivot must be two numbers \"PX PY\" from -10 to 10";
            return false;
        }
        pivot = {pv[0], pv[1]};
    }
    return true;
}

Resources::Resources(std::string assetsDir) : dir_(std::move(assetsDir)) {}
Resources::~Resources() = default;

const SpriteAsset* Resources::sprite(const std::string& path) {
    if (auto it = sprites_.find(path); it != sprites_.end()) return it->second.get();
    auto s = std::make_unique<SpriteAsset>();
    s->path = path;
    s->file = dir_ + "/" + path + ".svg";
    if (path.rfind("sprite/", 0) != 0 || path.find("..") != std::string::npos) {
        error_ = "sprite paths start with \"sprite/\": \"" + path + "\"";
        return nullptr;
    }
    if (!readFile(s->file, s->svg)) {
        error_ = "no sprite \"" + path + "\" (" + s->file + " cannot be read)";
        return nullptr;
    }
    std::string why;
    if (!parseSvgHeader(s->svg, s->sizeUnits, s->pivot, why)) {
        error_ = s->file + ": " + why;
        return nullptr;
    }
    return sprites_.emplace(path, std::move(s)).first->second.get();
}

const AudioClip* Resources::clip(const std::string& path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second.get();
    if (path.rfind("audio/", 0) != 0 || path.find("..") != std::string::npos) {
        error_ = "clip paths start with \"audio/\": \"" + path + "\"";
        return nullptr;
    }
    auto c = std::make_unique<AudioClip>();
    c->path = path;
    c->name = path.substr(6);
    c->file = dir_ + "/" + path + ".wav";
    bool readable = false;
    c->seconds = wavFileSeconds(c->file, readable);
    if (!readable) {
        error_ = "no sound \"" + path + "\" (" + c->file + " cannot be read)";
        return nullptr;
    }
    if (c->seconds <= 0) {
        error_ = c->file + ": not a PCM WAV file";
        return nullptr;
    }
    return clips_.emplace(path, std::move(c)).first->second.get();
}

const Template* Resources::findTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

void Resources::addTemplate(std::string name, std::unique_ptr<Template> t) { templates_[std::move(name)] = std::move(t); }

}  // namespace wl
