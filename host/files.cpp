// Outside input as messages quote it, the rule for names that become paths, and the one way a
// file from outside is opened for reading, with what the run has read kept.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/internal.h"

namespace host {

timespec (*detail::fileClockHook)(const std::string& path) = nullptr;
std::uint64_t (*detail::fileMountHook)(std::uint64_t reported) = nullptr;

std::string printable(std::string_view text, std::size_t limit)
{
    std::string out;
    char hex[8];
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        std::string_view shown;
        switch (c) {
        case '\\': shown = "\\\\"; break;
        case '\n': shown = "\\n"; break;
        case '\r': shown = "\\r"; break;
        case '\t': shown = "\\t"; break;
        case '\0': shown = "\\0"; break;
        default:
            if (u >= 0x20 && u < 0x7f) {
                shown = std::string_view(&c, 1);
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02x", u);
                shown = hex;
            }
        }
        if (out.size() + shown.size() > limit) return out + "...";
        out += shown;
    }
    return out;
}

std::string quoted(std::string_view text, std::size_t limit)
{
    std::string out(1, '\'');
    out += printable(text, limit);
    out += '\'';
    return out;
}

bool safeName(std::string_view name)
{
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

std::uintmax_t maxInputBytes(InputKind kind)
{
    constexpr std::uintmax_t MiB = 1024 * 1024;
    switch (kind) {
    case InputKind::ParameterSet: return maxParameterFileBytes;
    case InputKind::Template: return 1 * MiB;
    case InputKind::Calibration: return 1 * MiB;
    case InputKind::Shape: return 64 * MiB;
    }
    return 0;
}

const char* inputKindName(InputKind kind)
{
    switch (kind) {
    case InputKind::ParameterSet: return "parameter set";
    case InputKind::Template: return "template";
    case InputKind::Calibration: return "calibration file";
    case InputKind::Shape: return "shape file";
    }
    return "file";
}

namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused by its type after the
// open); O_NOCTTY: a terminal named as a file never becomes the controlling one.
int openWithoutWaiting(const std::string& path, bool followLink = true)
{
    return ::open(path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

std::uint64_t opened = 0;  // inputsOpened()

// An open descriptor, closed unless handed on.
struct Descriptor {
    int fd;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

Input notOpened(int error, bool followLink)
{
    Input in;
    in.refusal = error == ENOENT || error == ENOTDIR ? Refusal::Missing
                 : error == ELOOP && !followLink     ? Refusal::Link
                                                     : Refusal::CannotOpen;
    in.error = error;
    in.why = detail::format("cannot be read (%s)", std::strerror(error));
    return in;
}

// What a file of this type and size is refused as for `kind`; false for a regular file within
// its kind's bound.
bool refused(mode_t mode, off_t size, InputKind kind, Input& in)
{
    if (S_ISDIR(mode)) {
        in.refusal = Refusal::Directory;
        in.why = "cannot be read (a directory)";
    } else if (!S_ISREG(mode)) {
        in.refusal = Refusal::NotRegular;
        in.why = "is not a regular file (a FIFO, a device or a socket)";
    } else if (static_cast<std::uintmax_t>(size) > maxInputBytes(kind)) {
        in.refusal = Refusal::TooLarge;
        in.why = detail::format("is larger than %ju bytes, the most a %s may hold",
                                maxInputBytes(kind), inputKindName(kind));
    } else {
        return false;
    }
    return true;
}

// An open regular file as the stream the readers read (the descriptor is the stream's from
// then on, closed with it).
bool asStream(int fd, Input& in)
{
    // A regular file never blocks; the flag is taken off all the same, so the stream's reads
    // are the ordinary ones.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (std::FILE* f = ::fdopen(fd, "r")) {
        in.file.reset(f);
        return true;
    }
    in.refusal = Refusal::CannotOpen;
    in.why = detail::format("cannot be read (%s)", std::strerror(errno));
    return false;
}

// ---- the files the run has read ----
//
// A file read is kept (its bytes, or for one only compared its digest) with its status as the
// descriptor it was read from reported it. A later read of the same path looks at the path first
// (statx without following a link: no open, and a link is no regular file), and answers from
// what was kept when the path reports the same status: mount, device, inode, type, size,
// modification and change times. Anything else is opened and read, the checks of the open made
// on its descriptor, so a check of the path never vouches for what an open hands back: the
// path's status only decides whether an open is needed at all.
// The same status is the same bytes where a change since would show in it. Every change of a
// file through a write, a truncation or a rename stamps its change time with the system's clock
// (ctime, which no program can set back); so such a change after the read shows, unless the file
// system keeps coarse times (a change time of whole seconds) or the file was changed within the
// clock's step before it was read (a second change within that step may carry the same stamp:
// the chirp the generator has just written). Such a file is read again at every open, its bytes
// compared as they always were, until a read finds its change time older than the clock's step.
// (No kernel watch vouches for it: an inotify instance's marks are retired when it is closed,
// and the process's exit then waits for the retirement, as long as the rest of a short run.)
// Only local file systems count: on a network one a status may be the client's cached one. What
// no status shows (a store through a shared mapping whose page is already dirty stamps no time)
// is not seen: the memory trusts a file's identity and times, as build tools do.

struct Status {
    dev_t device;
    ino_t inode;
    mode_t mode;
    off_t size;
    timespec modified, changed;
    // The mount the file was reached through: a file system unmounted and mounted again (its
    // image changed meanwhile) keeps its device, inodes and times, but is another mount. The
    // kernel's unique number of the mount where it gives one, else the mount's id (which a
    // later mount may be given again), else none (0).
    std::uint32_t mountKind;
    std::uint64_t mount;
};

// A mount's number that is never given to another mount (from Linux 6.8; an older kernel
// ignores the request and reports STATX_MNT_ID, or nothing).
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U
#endif

// The status of `path` relative to `dir` (statx: `flags` AT_SYMLINK_NOFOLLOW for the path
// itself, as lstat; AT_EMPTY_PATH for the descriptor `dir`, as fstat).
bool statusAt(int dir, const char* path, int flags, Status& s)
{
    struct statx x {};
    if (::statx(dir, path, flags | AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_MNT_ID | STATX_MNT_ID_UNIQUE, &x) != 0)
        return false;
    s.device = makedev(x.stx_dev_major, x.stx_dev_minor);
    s.inode = static_cast<ino_t>(x.stx_ino);
    s.mode = x.stx_mode;
    s.size = static_cast<off_t>(x.stx_size);
    s.modified = {static_cast<time_t>(x.stx_mtime.tv_sec), x.stx_mtime.tv_nsec};
    s.changed = {static_cast<time_t>(x.stx_ctime.tv_sec), x.stx_ctime.tv_nsec};
    s.mountKind = x.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE);
    s.mount = s.mountKind != 0 ? x.stx_mnt_id : 0;
    if (detail::fileMountHook) s.mount = detail::fileMountHook(s.mount);
    return true;
}

// What the path reports of itself (no open, and a link is no regular file).
bool lookAt(const std::string& path, Status& s)
{
    return statusAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, s);
}

// What the open descriptor `fd` reports.
bool statusOfOpen(int fd, Status& s)
{
    return statusAt(fd, "", AT_EMPTY_PATH, s);
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameStatus(const Status& a, const Status& b)
{
    return a.device == b.device && a.inode == b.inode && a.mode == b.mode && a.size == b.size &&
           sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed) &&
           a.mountKind == b.mountKind && a.mount == b.mount;
}

// The clock a kernel stamps file times with (a finer one gives later stamps, never earlier).
timespec coarseNow(const std::string& path)
{
    if (detail::fileClockHook) return detail::fileClockHook(path);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

std::int64_t coarseStepNs()
{
    static const std::int64_t step = [] {
        timespec res{};
        if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0 || res.tv_sec != 0)
            return std::int64_t{1000000000};
        return std::max<std::int64_t>(res.tv_nsec, 1);
    }();
    return step;
}

// Whether a change of the file after `before` (the clock read before the status of the file's
// descriptor) would give it another change time than `changed`.
bool changeTimeTells(const timespec& changed, const timespec& before)
{
    constexpr std::int64_t kSecondNs = 1000000000;
    if (changed.tv_nsec == 0) return false;  // coarse times
    if (changed.tv_sec < 0 || changed.tv_sec > before.tv_sec) return false;
    const std::int64_t gap =
        (before.tv_sec - changed.tv_sec) * kSecondNs + (before.tv_nsec - changed.tv_nsec);
    return gap > coarseStepNs();
}

// A local file system, whose statuses are the kernel's own.
bool localTimes(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC: return true;
    default: return false;
    }
}

// A file's bytes, as read (never cleared first: a large file is written once, by its read).
struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

struct Kept {
    std::string path;
    Status status;           // as the status of the descriptor read from reported it
    bool timesTell = false;  // changeTimeTells at the read
    std::uint64_t version = 0;
    std::shared_ptr<const Bytes> bytes;  // null for a file only compared
    std::optional<Digest> digest;
};

// A few files of bounded size, the latest used first: what an element reads of its shapes,
// calibration and templates, so the memory stays flat however long the array.
constexpr std::size_t kKeptFiles = 32;
constexpr std::size_t kKeptFileBytes = 1024 * 1024;
constexpr std::size_t kKeptBytes = 4 * 1024 * 1024;
std::vector<Kept> kept;
std::uint64_t lastVersion = 0;

std::vector<Kept>::iterator keptAt(const std::string& path)
{
    return std::find_if(kept.begin(), kept.end(),
                        [&path](const Kept& k) { return k.path == path; });
}

// The kept file that answers for `path`, the path reporting `seen` (moved to the front);
// nullptr when it must be read. One whose times cannot tell (read at its change) is read at
// every open: what was kept of it only keeps its number where its bytes come back the same.
Kept* answering(const std::string& path, const Status& seen)
{
    const auto it = keptAt(path);
    if (it == kept.end()) return nullptr;
    if (!S_ISREG(seen.mode) || !sameStatus(it->status, seen) || !it->timesTell) return nullptr;
    std::rotate(kept.begin(), it, it + 1);
    return &kept.front();
}

// Keeps what was read of `path` (its descriptor's status `st`, the clock read `before` it):
// its bytes, or its digest.
void keep(const std::string& path, const Status& st, const timespec& before,
          std::shared_ptr<const Bytes> bytes, std::optional<Digest> digest)
{
    Kept k;
    k.path = path;
    k.status = st;
    k.timesTell = changeTimeTells(st.changed, before);
    k.bytes = std::move(bytes);
    k.digest = digest;
    if (const auto it = keptAt(path); it != kept.end()) {
        // The same bytes again (a file written anew as it was) keep their number, and what a
        // reader made of them.
        if (k.bytes && it->bytes && it->bytes->view() == k.bytes->view()) k.version = it->version;
        if (!k.bytes && it->bytes && sameStatus(it->status, k.status)) {
            k.bytes = it->bytes;
            k.version = it->version;
        }
        kept.erase(it);
    }
    if (k.version == 0) k.version = ++lastVersion;
    kept.insert(kept.begin(), std::move(k));
    std::size_t bytesKept = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bytesKept += kept[i].bytes ? kept[i].bytes->size : 0;
        if (i >= kKeptFiles || (i > 0 && bytesKept > kKeptBytes)) {
            kept.resize(i);
            break;
        }
    }
}

// A stream over bytes kept: it holds them while it is open.
struct MemoryStream {
    std::shared_ptr<const Bytes> bytes;
    std::size_t at = 0;
};

ssize_t memoryRead(void* cookie, char* buffer, std::size_t size)
{
    auto* m = static_cast<MemoryStream*>(cookie);
    const std::size_t n = std::min(size, m->bytes->size - m->at);
    std::memcpy(buffer, m->bytes->data.get() + m->at, n);
    m->at += n;
    return static_cast<ssize_t>(n);
}

int memorySeek(void* cookie, off64_t* offset, int whence)
{
    auto* m = static_cast<MemoryStream*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(m->at)
                                              : static_cast<off64_t>(m->bytes->size);
    const off64_t to = base + *offset;
    if (to < 0 || to > static_cast<off64_t>(m->bytes->size)) return -1;
    m->at = static_cast<std::size_t>(to);
    *offset = to;
    return 0;
}

int memoryClose(void* cookie)
{
    delete static_cast<MemoryStream*>(cookie);
    return 0;
}

std::FILE* memoryFile(std::shared_ptr<const Bytes> bytes)
{
    auto* m = new MemoryStream{std::move(bytes)};
    std::FILE* f = ::fopencookie(m, "r", {memoryRead, nullptr, memorySeek, memoryClose});
    if (!f) delete m;
    return f;
}

// The whole of an open regular file that fstat gave `size` bytes; false (the descriptor back at
// the start) when it cannot be read whole or is not that size any more.
bool readWhole(int fd, std::size_t size, Bytes& out)
{
    // One byte more than its size: a file that grew meanwhile is seen. A regular file reads
    // short only at its end, so a whole file is one read.
    out.data.reset(new char[size + 1]);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, out.data.get() + got, size + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (got >= size) break;
    }
    if (got != size) {
        ::lseek(fd, 0, SEEK_SET);
        return false;
    }
    out.size = size;
    return true;
}

// How a compared file's bytes are matched: exactly, or by size and digest.
struct Expected {
    std::uint64_t size;
    const std::string_view* bytes;  // null: by the digest
    const Digest* digest;
};

bool matches(Kept& k, const Expected& e)
{
    if (k.bytes && e.bytes) return k.bytes->view() == *e.bytes;
    if (!k.digest && k.bytes) k.digest = digestOf(k.bytes->view());
    return k.digest && *k.digest == (e.bytes ? digestOf(*e.bytes) : *e.digest);
}

// Whether `fd` (a regular file of the expected size) holds the expected bytes, read in large
// pieces: the digest of what was read in `digest`.
bool readMatches(int fd, const Expected& e, Digest& digest)
{
    constexpr std::size_t kPiece = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    Digester d;
    std::uint64_t at = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), kPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        if (n > e.size - at) return false;
        if (e.bytes && std::memcmp(buffer.get(), e.bytes->data() + at, n) != 0) return false;
        d.add(buffer.get(), n);
        at += n;
    }
    digest = d.digest();
    return at == e.size && (e.bytes || digest == *e.digest);
}

bool holds(const std::string& path, const Expected& e)
{
    Status seen{};
    // Nothing there, a link, or another size: not these bytes, without an open.
    if (!lookAt(path, seen) || !S_ISREG(seen.mode) ||
        static_cast<std::uint64_t>(seen.size) != e.size)
        return false;
    if (Kept* k = answering(path, seen); k && (k->bytes || k->digest)) return matches(*k, e);
    const timespec before = coarseNow(path);
    ++opened;
    Descriptor fd(openWithoutWaiting(path, false));
    if (fd.fd < 0) return false;
    Status st{};
    Digest digest;
    Input why;
    if (!statusOfOpen(fd.fd, st) || refused(st.mode, st.size, InputKind::Shape, why) ||
        static_cast<std::uint64_t>(st.size) != e.size) {
        forgetInput(path);
        return false;
    }
    const bool local = localTimes(fd.fd);
    const bool same = readMatches(fd.fd, e, digest);
    if (same && local) {
        keep(path, st, before, nullptr, digest);
        return true;
    }
    forgetInput(path);
    return same;
}

}  // namespace

Input openInput(const std::string& path, InputKind kind, bool followLink)
{
    // A parameter set is read once a run, by a reader of its own descriptor.
    const bool keepable = kind != InputKind::ParameterSet;
    Status seen{};
    bool looked = false;
    if (keepable) {
        if (lookAt(path, seen)) {
            looked = true;
        } else if (errno == ENOENT || errno == ENOTDIR) {
            return notOpened(errno, followLink);  // as its open would fail
        }
    }
    Input in;
    if (looked) {
        if (const Kept* k = answering(path, seen); k && k->bytes) {
            if (refused(k->status.mode, k->status.size, kind, in)) return in;
            if (std::FILE* f = memoryFile(k->bytes)) {
                in.file.reset(f);
                in.version = k->version;
                return in;
            }
        }
    }
    const timespec before = coarseNow(path);
    ++opened;
    Descriptor fd(openWithoutWaiting(path, followLink));
    if (fd.fd < 0) return notOpened(errno, followLink);
    Status st{};
    if (!statusOfOpen(fd.fd, st)) {
        in.refusal = Refusal::CannotOpen;
        in.why = detail::format("cannot be read (%s)", std::strerror(errno));
        return in;
    }
    if (refused(st.mode, st.size, kind, in)) return in;
    // Kept when the path named this file itself (not a link to it) and it is small enough.
    if (looked && S_ISREG(seen.mode) && seen.device == st.device && seen.inode == st.inode &&
        static_cast<std::size_t>(st.size) <= kKeptFileBytes && localTimes(fd.fd)) {
        auto bytes = std::make_shared<Bytes>();
        if (readWhole(fd.fd, static_cast<std::size_t>(st.size), *bytes)) {
            if (std::FILE* f = memoryFile(bytes)) {
                in.file.reset(f);
                keep(path, st, before, std::move(bytes), std::nullopt);
                in.version = kept.front().version;
                return in;
            }
        }
    }
    forgetInput(path);
    if (asStream(fd.fd, in)) fd.release();
    return in;
}

std::uint64_t detail::keptVersion(const std::string& path, InputKind kind)
{
    Status seen{};
    if (!lookAt(path, seen)) return 0;
    const Kept* k = answering(path, seen);
    Input in;
    if (!k || !k->bytes || refused(k->status.mode, k->status.size, kind, in)) return 0;
    return k->version;
}

bool openableForReading(const std::string& path)
{
    Status seen{};
    if (lookAt(path, seen) && answering(path, seen)) return true;
    ++opened;
    const int fd = openWithoutWaiting(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool inputHolds(const std::string& path, std::string_view bytes)
{
    return holds(path, {bytes.size(), &bytes, nullptr});
}

bool inputHoldsDigest(const std::string& path, std::uint64_t size, const Digest& digest)
{
    return holds(path, {size, nullptr, &digest});
}

void forgetInput(const std::string& path)
{
    if (const auto it = keptAt(path); it != kept.end()) kept.erase(it);
}

void detail::forgetInputs()
{
    std::vector<Kept>().swap(kept);
    opened = 0;
}

std::uint64_t inputsOpened()
{
    return opened;
}

// ---- digests: MurmurHash3, x64, 128 bits ----

namespace {

constexpr std::uint64_t kC1 = 0x87c37b91114253d5ULL, kC2 = 0x4cf5ad432745937fULL;

std::uint64_t rotl(std::uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

std::uint64_t finalMix(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

std::uint64_t word(const unsigned char* p)
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// One 16-byte block into the state.
void mixBlock(std::uint64_t& h1, std::uint64_t& h2, const unsigned char* p)
{
    std::uint64_t k1 = word(p), k2 = word(p + 8);
    k1 *= kC1;
    k1 = rotl(k1, 31);
    k1 *= kC2;
    h1 ^= k1;
    h1 = rotl(h1, 27);
    h1 += h2;
    h1 = h1 * 5 + 0x52dce729;
    k2 *= kC2;
    k2 = rotl(k2, 33);
    k2 *= kC1;
    h2 ^= k2;
    h2 = rotl(h2, 31);
    h2 += h1;
    h2 = h2 * 5 + 0x38495ab5;
}

}  // namespace

void Digester::add(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += size;
    if (tailSize_ > 0) {
        const std::size_t take = std::min(size, sizeof tail_ - tailSize_);
        std::memcpy(tail_ + tailSize_, p, take);
        tailSize_ += take;
        p += take;
        size -= take;
        if (tailSize_ < sizeof tail_) return;
        mixBlock(h1_, h2_, tail_);
        tailSize_ = 0;
    }
    // The state in registers over the blocks.
    std::uint64_t h1 = h1_, h2 = h2_;
    for (; size >= 16; p += 16, size -= 16) mixBlock(h1, h2, p);
    h1_ = h1;
    h2_ = h2;
    std::memcpy(tail_, p, size);
    tailSize_ = size;
}

Digest Digester::digest() const
{
    std::uint64_t h1 = h1_, h2 = h2_;
    if (tailSize_ > 0) {
        unsigned char last[16] = {};
        std::memcpy(last, tail_, tailSize_);
        std::uint64_t k1 = word(last), k2 = word(last + 8);
        if (tailSize_ > 8) {
            k2 *= kC2;
            k2 = rotl(k2, 33);
            k2 *= kC1;
            h2 ^= k2;
        }
        k1 *= kC1;
        k1 = rotl(k1, 31);
        k1 *= kC2;
        h1 ^= k1;
    }
    h1 ^= length_;
    h2 ^= length_;
    h1 += h2;
    h2 += h1;
    h1 = finalMix(h1);
    h2 = finalMix(h2);
    h1 += h2;
    h2 += h1;
    return {h1, h2};
}

Digest digestOf(std::string_view bytes)
{
    Digester d;
    d.add(bytes.data(), bytes.size());
    return d.digest();
}

}  // namespace host
