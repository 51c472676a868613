#include "resources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "prefab.h"

namespace wl {

namespace {

constexpr float kMaxSvgUnits = 100000;  // a thousand world units: far wider than the woodland
constexpr float kMaxPivot = 10;         // in sprite sizes from its corner
constexpr int kMaxPixelSide = 4096;     // a picture of its own pixel size fits one page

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
    std::FILE* f = std::fopen(file.c_str(), "rb");
    readable = f != nullptr;
    if (!f) return 0;
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    if (fseeko(f, 0, SEEK_END) != 0) return 0;
    const int64_t length = int64_t(ftello(f));
    if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) return 0;
    auto u32 = [](const char* p) {
        return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
               uint32_t(uint8_t(p[3])) << 24;
    };
    auto read = [f](char* to, size_t n) { return std::fread(to, 1, n, f) == n; };
    char head[12];
    if (length < 44 || !read(head, 12) || std::string_view(head, 4) != "RIFF" || std::string_view(head + 8, 4) != "WAVE")
        return 0;
    uint32_t byteRate = 0;
    int64_t at = 12;
    char chunk[8], fmt[12];
    while (at + 8 <= length && fseeko(f, off_t(at), SEEK_SET) == 0 && read(chunk, 8)) {
        const uint32_t size = u32(chunk + 4);
        const std::string_view id(chunk, 4);
        if (id == "fmt " && at + 20 <= length && read(fmt, 12)) byteRate = u32(fmt + 8);
        if (id == "data") return byteRate ? float(size) / float(byteRate) : 0;
        at += 8 + int64_t(size) + (size & 1);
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

bool parsePixelSize(const std::string& svg, int& w, int& h, std::string& why) {
    std::string px = rootAttribute(svg, "data-pixels");
    if (px.empty()) return true;
    float v[2] = {};
    if (!finiteNumbers(px, v, 2, float(kMaxPixelSide)) || v[0] < 1 || v[1] < 1 || v[0] != std::floor(v[0]) ||
        v[1] != std::floor(v[1])) {
        why = "data-pixels must be two whole numbers \"W H\" from 1 to " + std::to_string(kMaxPixelSide);
        return false;
    }
    w = int(v[0]);
    h = int(v[1]);
    return true;
}

FileRead readWholeFile(const std::string& file, std::string& out, uint64_t maxBytes, uint64_t* size) {
    out.clear();
    // Plain descriptors and a seek for the size: in a browser every call is a trip through the
    // page's file system, and a stat there costs more than the read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileRead::Unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    auto notAFile = [fd] {
        struct stat st {};
        return fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
    };
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return notAFile() ? FileRead::NotAFile : FileRead::Unreadable;
    const uint64_t length = uint64_t(end);
    // A folder may seek to a size of its own making, even an enormous one: a size beyond any
    // content's is checked before anything is made of it.
    if ((length > maxBytes || length > (16u << 20)) && notAFile()) return FileRead::NotAFile;
    if (size) *size = length;
    if (length > maxBytes) return FileRead::TooLarge;
    // One read of that size; a file that shrank meanwhile gives what it has.
    out.resize(size_t(length));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EISDIR ? FileRead::NotAFile : FileRead::Unreadable;
        if (n == 0) break;
        got += size_t(n);
    }
    if (length == 0) {
        // Some things that are not files seek to 0 yet read as something else; a file has nothing.
        char probe;
        ssize_t n = ::read(fd, &probe, 1);
        if (n < 0) return errno == EISDIR ? FileRead::NotAFile : FileRead::Unreadable;
        if (n > 0) return FileRead::NotAFile;
    }
    out.resize(got);
    return FileRead::Read;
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
    // Something other than a plain file (a folder by that name) is read as no text, so its fault is
    // the missing view box, as it always was.
    FileRead read = readWholeFile(s->file, s->svg);
    if (read == FileRead::NotAFile) s->svg.clear();
    else if (read != FileRead::Read) {
        error_ = "no sprite \"" + path + "\" (" + s->file + " cannot be read)";
        return nullptr;
    }
    std::string why;
    if (!parseSvgHeader(s->svg, s->sizeUnits, s->pivot, why) || !parsePixelSize(s->svg, s->pixelsW, s->pixelsH, why)) {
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
