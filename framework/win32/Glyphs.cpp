// Bitmap button glyphs of our own, drawn once per button with GDI: 16 x 16, the
// background left transparent.
#include <cstdint>

#include "framework/win32/Win32Views.h"

namespace framework::win32 {
namespace {

constexpr int kSize = 16;
constexpr COLORREF kKey = RGB(255, 0, 255);

void Lines(HDC dc, COLORREF color, int width, std::initializer_list<POINT> points) {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(dc, pen);
    bool first = true;
    for (const POINT& p : points) {
        if (first) {
            MoveToEx(dc, p.x, p.y, nullptr);
            first = false;
        } else {
            LineTo(dc, p.x, p.y);
        }
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Draw(HDC dc, TBitBtnKind kind) {
    switch (kind) {
        case bkOK:
        case bkYes:
        case bkAll:
        case bkRetry:
            // A green check mark.
            Lines(dc, RGB(0, 128, 0), 3, {{2, 8}, {6, 12}, {13, 3}});
            break;
        case bkCancel:
        case bkNo:
        case bkClose:
        case bkAbort:
            // A red cross.
            Lines(dc, RGB(200, 0, 0), 2, {{3, 3}, {12, 12}});
            Lines(dc, RGB(200, 0, 0), 2, {{12, 3}, {3, 12}});
            break;
        case bkHelp: {
            // A white question mark on a blue disc.
            HBRUSH brush = CreateSolidBrush(RGB(0, 84, 166));
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            Ellipse(dc, 0, 0, kSize, kSize);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(brush);
            Lines(dc, RGB(255, 255, 255), 2, {{5, 5}, {6, 3}, {9, 3}, {11, 5}, {8, 8}, {8, 10}});
            Lines(dc, RGB(255, 255, 255), 2, {{8, 12}, {8, 14}});
            break;
        }
        case bkIgnore:
            // A page with a green arrow leaving it: "put a link elsewhere".
            Lines(dc, RGB(96, 96, 96), 1, {{1, 4}, {1, 14}, {11, 14}, {11, 10}});
            Lines(dc, RGB(96, 96, 96), 1, {{1, 4}, {5, 4}});
            Lines(dc, RGB(0, 140, 0), 2, {{4, 11}, {13, 2}});
            Lines(dc, RGB(0, 140, 0), 2, {{8, 2}, {13, 2}, {13, 7}});
            break;
        case bkCustom:
            break;
    }
}

}  // namespace

HICON CreateGlyph(TBitBtnKind kind) {
    if (kind == bkCustom) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kSize;
    bi.bmiHeader.biHeight = -kSize;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color || !bits) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, color);
    RECT all{0, 0, kSize, kSize};
    HBRUSH key = CreateSolidBrush(kKey);
    FillRect(dc, &all, key);
    DeleteObject(key);
    Draw(dc, kind);
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);

    // GDI leaves the alpha bytes alone: what still has the key colour is transparent,
    // everything drawn is opaque.
    // The mask says the same for systems that draw icons without alpha (1: transparent).
    auto* pixel = static_cast<std::uint32_t*>(bits);
    const std::uint32_t keyPixel = 0x00FF00FFu;
    std::uint8_t maskBits[kSize * kSize / 8] = {};
    for (int i = 0; i < kSize * kSize; ++i) {
        const bool transparent = (pixel[i] & 0x00FFFFFFu) == keyPixel;
        pixel[i] = transparent ? 0u : (pixel[i] | 0xFF000000u);
        if (transparent) maskBits[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
    }
    HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, maskBits);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace framework::win32
