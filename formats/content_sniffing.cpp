#include "content_sniffing.h"

#include <algorithm>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// A rule: bytes that, starting at an offset from first to last, make the file
// another type.
struct Rule {
    std::string_view bytes;
    uint16_t first;
    uint16_t last;
};

// shared-mime-info's rules (freedesktop.org.xml) of the types ranked above
// image/png, a higher priority or PNG's and a name sorted before it, that can
// reach past a PNG's first 41 fixed bytes, where its zlib stream starts.
// They are those of shared-mime-info 2.2 (Debian 12) and 2.4 (Debian 13 and
// testing); tests/sniff/mime_rules.py checks that this table holds every one
// of the installed shared-mime-info's, and prints the rows that are missing.
constexpr Rule otherTypes[] = {
    {"This notebook can be used on any computer system with Mathematica"sv, 100, 256}, // application/mathematica
    {"This is a Mathematica Notebook file.  It contains ASCII text"sv, 40, 256}, // application/mathematica
    {"<metalink version=\0423.0\042"sv, 41, 256}, // application/metalink+xml
    {"<metalink xmlns=\042urn"sv, 41, 256}, // application/metalink4+xml
    {"%PDF-"sv, 41, 1024}, // application/pdf
    {"<playlist version=\0421"sv, 41, 64}, // application/xspf+xml
    {"<playlist version='1"sv, 41, 64}, // application/xspf+xml
    {"DataPlkr"sv, 60, 60}, // application/prs.plucker
    {"<smil"sv, 41, 256}, // application/smil+xml
    {"<\077wpl"sv, 41, 256}, // application/vnd.ms-wpl
    {"<plist version=\0421.0\042"sv, 41, 256}, // application/x-apple-systemprofiler+xml
    {"<xliff"sv, 41, 256}, // application/xliff+xml
    {"Microsoft Excel 5.0 Worksheet"sv, 2080, 2080}, // application/vnd.ms-excel
    {"MSWordDoc"sv, 2112, 2112}, // application/msword
    {"MSWordDoc"sv, 2108, 2108}, // application/msword
    {"Microsoft Word document data"sv, 2112, 2112}, // application/msword
    {"bjbj"sv, 546, 546}, // application/msword
    {"jbjb"sv, 546, 546}, // application/msword
    {"StarWriter"sv, 2089, 2089}, // application/vnd.stardivision.writer
    {"<!DOCTYPE xbel"sv, 41, 256}, // application/x-xbel
    {"<abiword"sv, 41, 256}, // application/x-abiword
    {"<!DOCTYPE abiword"sv, 41, 256}, // application/x-abiword
    {"TEXtREAd"sv, 60, 60}, // application/x-aportisdoc
    {"TEXtTlDc"sv, 60, 60}, // application/x-aportisdoc
    {"SEGA PICO"sv, 256, 256}, // application/x-sega-pico-rom
    {"NCSD"sv, 256, 256}, // application/x-nintendo-3ds-rom
    {"<ui "sv, 41, 256}, // application/x-designer
    {"<UI "sv, 41, 256}, // application/x-designer
    {"<FictionBook"sv, 41, 256}, // application/x-fictionbook+xml
    {"<dia:"sv, 41, 100}, // application/x-dia-diagram
    {"<shape"sv, 41, 100}, // application/x-dia-shape
    {"LWFN"sv, 65, 65}, // application/x-font-type1
    {"FFIL"sv, 65, 65}, // font/ttf
    {"<ttFont sfntVersion=\042\134x00\134x01\134x00\134x00\042 ttLibVersion=\042"sv, 41, 256}, // application/x-font-ttx
    {"\316\355ff\314\015\000\013\003s\000\203\000\014\000\015\000\010\021\037\210\211\000\016"sv, 260, 260}, // application/x-gameboy-rom
    {"\316\355ff\314\015\000\013\003s\000\203\000\014\000\015\000\010"sv, 260, 260}, // application/x-gameboy-color-rom
    {"SEGA GENESIS"sv, 256, 256}, // application/x-genesis-rom
    {"SEGA MEGA DRIVE"sv, 256, 256}, // application/x-genesis-rom
    {"SEGA_MEGA_DRIVE"sv, 256, 256}, // application/x-genesis-rom
    {"EAGN"sv, 640, 640}, // application/x-genesis-rom
    {"EAMG"sv, 640, 640}, // application/x-genesis-rom
    {"SEGA 32X"sv, 256, 256}, // application/x-genesis-32x-rom
    {"<interface"sv, 41, 256}, // application/x-gtk-builder
    {"<glade-interface"sv, 41, 256}, // application/x-glade
    {"gmr:Workbook"sv, 41, 64}, // application/x-gnumeric
    {"gnm:Workbook"sv, 41, 64}, // application/x-gnumeric
    {"<jnlp"sv, 41, 256}, // application/x-java-jnlp-file
    {"mBIN"sv, 102, 102}, // application/x-macbinary
    {"\006\016+4\002\005\001\001\015\001\002\001\001\002"sv, 41, 256}, // application/mxf
    {"BOOKMOBI"sv, 60, 60}, // application/x-mobipocket-ebook
    {"<!DOCTYPE NETSCAPE-Bookmark-file-1>"sv, 41, 64}, // application/x-mozilla-bookmarks
    {"<nzb"sv, 41, 256}, // application/x-nzb
    {"use Test::"sv, 41, 256}, // application/x-perl
    {"<\077php"sv, 41, 64}, // application/x-php
    {"<SAMI>"sv, 41, 256}, // application/x-sami
    {"ustar\000"sv, 257, 257}, // application/x-tar
    {"ustar  \000"sv, 257, 257}, // application/x-tar
    {"//W3C//DTD XHTML "sv, 41, 256}, // application/xhtml+xml
    {"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"sv, 41, 256}, // application/xhtml+xml
    {"<html xmlns=\042http://www.w3.org/1999/xhtml"sv, 41, 256}, // application/xhtml+xml
    {"<HTML xmlns=\042http://www.w3.org/1999/xhtml"sv, 41, 256}, // application/xhtml+xml
    {"<ASX"sv, 41, 64}, // audio/x-ms-asx
    {"<asx"sv, 41, 64}, // audio/x-ms-asx
    {"<Asx"sv, 41, 64}, // audio/x-ms-asx
    {"SCRM"sv, 44, 44}, // audio/x-s3m
    {"EASTMAN KODAK COMPANY"sv, 242, 242}, // image/x-kodak-kdc
    {"<!DOCTYPE svg"sv, 41, 256}, // image/svg+xml
    {"DICM"sv, 128, 128}, // application/dicom
    {"<Ontology"sv, 41, 256}, // application/owl+xml
    {"<rss "sv, 41, 256}, // application/rss+xml
    {"<RSS "sv, 41, 256}, // application/rss+xml
    {"<feed "sv, 41, 256}, // application/atom+xml
    {"<opml "sv, 41, 256}, // text/x-opml+xml
    {"<xsl:stylesheet"sv, 41, 256}, // application/xslt+xml
    {"[Flatpak Repo]"sv, 41, 256}, // application/vnd.flatpak.repo
    {"[Flatpak Ref]"sv, 41, 256}, // application/vnd.flatpak.ref
    {".ovf"sv, 41, 256}, // application/ovf
    {"<its"sv, 41, 256}, // application/its+xml
    {"<AppInstaller"sv, 41, 256}, // application/appinstaller
};

constexpr size_t sniffedEnd = [] {
    size_t end = 0;
    for (const Rule& rule : otherTypes)
        end = std::max(end, rule.last + rule.bytes.size());
    return end;
}();
static_assert(sniffedEnd == sniffedBytes);

} // namespace

bool looksLikeAnotherType(const uint8_t* fileStart, size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(fileStart), size);
    return std::any_of(std::begin(otherTypes), std::end(otherTypes), [&](const Rule& rule) {
        if (rule.first >= file.size())
            return false;
        const std::string_view window = file.substr(rule.first, rule.last - rule.first + rule.bytes.size());
        return window.find(rule.bytes) != std::string_view::npos;
    });
}
