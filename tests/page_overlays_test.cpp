// The overlays as a user meets them: the backdrop that takes every click, the dialog's card and
// buttons, and the About card with its icon, texts and link, left to right and right to left.

#include "page_overlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "build_info.h"
#include "catalog.h"
#include "i18n.h"
#include "render_support.h"
#include "test_support.h"

namespace {

using render_support::near;
using render_support::Rendered;
using render_support::rgb_of;
using test_support::ScopedEnv;

constexpr int kW = 1100;
constexpr int kH = 720;

// Every case runs in English and again in Arabic, mirrored; the language is English afterwards.
class page_overlays_test : public ::testing::Test {
  protected:
    void TearDown() override { I18n::instance().set_language("en"); }
    static void use_direction(bool rtl) { I18n::instance().set_language(rtl ? "ar" : "en"); }
};

// `r` as a right-to-left frame places it: x' = W - x - w.
RectF mirrored(const RectF& r, bool rtl) {
    return rtl ? RectF{static_cast<float>(kW - r.x - r.w), r.y, r.w, r.h} : r;
}

void expect_rect(const RectF& got, const RectF& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 0.01) << what;
    EXPECT_NEAR(got.y, want.y, 0.01) << what;
    EXPECT_NEAR(got.w, want.w, 0.01) << what;
    EXPECT_NEAR(got.h, want.h, 0.01) << what;
}

ViewState dialog_view(const std::string& message, std::vector<DialogButton> buttons) {
    ViewState v;
    v.show_dialog("Delete permanently?", message, std::move(buttons));
    return v;
}

Rendered overlay_only(const ViewState& v, const ScanSession& s, bool rtl) {
    return Rendered(
        v, s, [](Frame& f) { pages::draw_overlay(f); }, kW, kH, rtl);
}

TEST_F(page_overlays_test, the_dialog_card_grows_with_its_lines_and_lays_its_buttons_from_the_end) {
    const std::vector<DialogButton> three = {
        {kDialogShowManualList, "Show the list", false, false},
        {kDialogStartDeletion, "Delete permanently", true, false},
        {kDialogDismiss, "Cancel", false, true},
    };
    struct Case {
        std::string message;
        std::vector<DialogButton> buttons;
        double height;  // 20 per wrapped line + 150
    };
    const std::vector<Case> cases = {
        {"", {{kDialogDismiss, "Close", false, true}}, 150},
        {"One short line.", three, 170},
        {"First line\nSecond line\nThird line", three, 210},
    };
    ScanSession s;
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        for (const Case& c : cases) {
            const std::string what = (rtl ? "rtl: " : "ltr: ") + c.message;
            const ViewState v = dialog_view(c.message, c.buttons);
            Rendered r = overlay_only(v, s, rtl);
            const double cw = 460, cx = (kW - cw) / 2, cy = (kH - c.height) / 2;

            // The backdrop first, then one target per button, from the last to the first.
            ASSERT_EQ(r.targets.size(), c.buttons.size() + 1) << what;
            EXPECT_EQ(r.targets[0].act, Act::CloseOverlay);
            expect_rect(r.targets[0].rect, RectF{0, 0, kW, kH}, what + " backdrop");
            double end = cx + cw - 24;
            for (size_t k = c.buttons.size(); k-- > 0;) {
                const DialogButton& b = c.buttons[k];
                const HitTarget& t = r.targets[c.buttons.size() - k];
                const Painter::DrawnText* label = r.text(b.label);
                ASSERT_NE(label, nullptr) << what << " " << b.label;
                const double w = label->rect.w + 34;
                EXPECT_EQ(t.act, Act::DialogButton);
                EXPECT_EQ(t.index, b.id) << what;
                expect_rect(t.rect, mirrored(rect_of(end - w, cy + c.height - 48, w, 34), rtl),
                            what + " " + b.label);
                end -= w + 10;
            }

            // The card's edges: its fill just inside, the dimmed window just outside.
            const uint32_t bar = rgb_of(Palette::light().bar);
            const int mid = kW / 2;
            EXPECT_EQ(r.at(mid, static_cast<int>(cy) + 3), bar) << what;
            EXPECT_EQ(r.at(mid, static_cast<int>(cy + c.height) - 3), bar) << what;
            EXPECT_NE(r.at(mid, static_cast<int>(cy) - 3), bar) << what;
            EXPECT_NE(r.at(mid, static_cast<int>(cy + c.height) + 3), bar) << what;
        }
    }
}

TEST_F(page_overlays_test, only_a_destructive_button_wears_the_accent_gradient) {
    ScanSession s;
    const ViewState v = dialog_view("x", {{kDialogShowManualList, "Show the list", false, false},
                                          {kDialogStartDeletion, "Delete permanently", true, false},
                                          {kDialogDismiss, "Cancel", false, true}});
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        Rendered r = overlay_only(v, s, rtl);
        // Near the start edge of each button, clear of its centred label.
        const auto sample = [&](int32_t id) {
            const RectF b = r.find(Act::DialogButton, id).at(0).rect;
            return r.at(static_cast<int>(b.x + 6), static_cast<int>(b.y + b.h / 2));
        };
        // The gradient starts at the accent pink in the button's top-left corner.
        const uint32_t destructive = sample(kDialogStartDeletion);
        EXPECT_GT(destructive >> 16 & 0xFF, 0xF0u);
        EXPECT_LT(destructive >> 8 & 0xFF, 0xA0u);
        EXPECT_EQ(sample(kDialogDismiss), rgb_of(Palette::light().control));
        EXPECT_EQ(sample(kDialogShowManualList), rgb_of(Palette::light().control));
    }
}

TEST_F(page_overlays_test, an_open_overlay_leaves_no_target_of_the_page_under_it) {
    ScanSession s;
    ViewState plain;
    Rendered page(plain, s);
    ASSERT_FALSE(page.find(Act::About).empty());  // the page under it has targets of its own
    ASSERT_FALSE(page.find(Act::SelectOverview).empty());

    ViewState dialog = dialog_view("Message", {{kDialogDismiss, "Close", false, true}});
    ViewState about;
    about.m_overlay = Overlay::About;
    ViewState settings;
    settings.m_overlay = Overlay::Settings;
    const std::vector<Act> allowed_dialog = {Act::CloseOverlay, Act::DialogButton};
    const std::vector<Act> allowed_about = {Act::CloseOverlay, Act::LinkWebsite};
    const std::vector<Act> allowed_settings = {
        Act::CloseOverlay,    Act::SettingsTheme,    Act::ChooseProjects, Act::TestFileManager,
        Act::EditFileManager, Act::ClearFileManager, Act::SettingsLang,   Act::SettingsStale};
    const std::vector<std::pair<const ViewState*, const std::vector<Act>*>> cases = {
        {&dialog, &allowed_dialog}, {&about, &allowed_about}, {&settings, &allowed_settings}};
    for (const auto& [view, allowed] : cases) {
        Rendered r(*view, s);
        ASSERT_GE(r.targets.size(), 2u);
        EXPECT_EQ(r.targets[0].act, Act::CloseOverlay);
        expect_rect(r.targets[0].rect, RectF{0, 0, kW, kH}, "backdrop");
        for (const HitTarget& t : r.targets) {
            EXPECT_NE(std::find(allowed->begin(), allowed->end(), t.act), allowed->end())
                << "a target of the page survived: act " << static_cast<int>(t.act);
        }
        // A click on the toolbar's About button now closes the overlay instead.
        const RectF about_button = page.find(Act::About).at(0).rect;
        ViewState clicked;
        clicked.m_targets = r.targets;
        EXPECT_EQ(clicked.hit_test(about_button.x + 2, about_button.y + 2).act, Act::CloseOverlay);
        // The window behind is dimmed: the toolbar's white at 65 %.
        EXPECT_TRUE(near(r.at(600, 2), 0xA6A6A6)) << std::hex << r.at(600, 2);
    }
}

struct SnapCase {
    const char* version;   // SNAP_VERSION, null for unset
    const char* revision;  // SNAP_REVISION, null for unset
    double height;
    const char* line;  // the Snap line in English, null for none
};

const SnapCase kSnapCases[] = {
    {nullptr, nullptr, 362, nullptr}, {"", "17", 362, nullptr},
    {nullptr, "17", 362, nullptr},    {"1.0.2", nullptr, 382, "Snap 1.0.2"},
    {"1.0.2", "", 382, "Snap 1.0.2"}, {"1.0.2", "17", 382, "Snap 1.0.2 (Revision 17)"},
};

TEST_F(page_overlays_test, the_about_card_makes_room_for_the_snap_line_only_inside_a_snap) {
    ScanSession s;
    ViewState v;
    v.m_overlay = Overlay::About;
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        for (const SnapCase& c : kSnapCases) {
            ScopedEnv version("SNAP_VERSION", c.version);
            ScopedEnv revision("SNAP_REVISION", c.revision);
            Rendered r = overlay_only(v, s, rtl);
            const std::string what = std::string(rtl ? "rtl " : "ltr ") +
                                     (c.version ? c.version : "unset") + "/" +
                                     (c.revision ? c.revision : "unset");
            const double cw = 440, cx = (kW - cw) / 2, cy = (kH - c.height) / 2;

            const std::vector<HitTarget> close = r.find(Act::CloseOverlay);
            ASSERT_EQ(close.size(), 2u) << what;  // the backdrop and the button
            const Painter::DrawnText* label = r.text(I18n::instance().tr("Close"));
            ASSERT_NE(label, nullptr);
            const double bw = label->rect.w + 34;
            expect_rect(close[1].rect, rect_of(cx + (cw - bw) / 2, cy + c.height - 46, bw, 32),
                        what + " Close");

            const Painter::DrawnText* product = r.text("Dustwren");
            ASSERT_NE(product, nullptr) << what;
            EXPECT_EQ(product->font, Font::Title);
            if (rtl) {
                // Isolated, so the sign stays in front of the year inside right-to-left text.
                EXPECT_NE(r.text("\u2066© 2026 Dustwren\u2069"), nullptr) << what;
            } else {
                EXPECT_NE(r.text("Version 1.0.2 (Build 1003)"), nullptr) << what;
                EXPECT_NE(r.text("© 2026 Dustwren"), nullptr);
                EXPECT_NE(r.text("The Dustwren team"), nullptr);
                EXPECT_NE(r.text(build_info::kSupportEmail), nullptr);
            }
            // The lines under the Snap line move down by 20 pixels.
            const Painter::DrawnText* author = r.text("The Dustwren team");
            ASSERT_NE(author, nullptr) << what;
            const double author_top = cy + 170 + (c.line ? 20 : 0);
            EXPECT_NEAR(author->rect.y + author->rect.h / 2, author_top + 10, 0.5) << what;
            // The catalogue's own count, a caption below the address, in the card's language.
            const std::string count = std::to_string(catalog::kind_count());
            const std::string kinds_text =
                I18n::instance().trf("Kinds of developer leftovers it finds: %s",
                                     (rtl ? "\u2066" + count + "\u2069" : count).c_str());
            const Painter::DrawnText* kinds = r.text(kinds_text);
            ASSERT_NE(kinds, nullptr) << what << ": " << kinds_text;
            EXPECT_EQ(kinds->font, Font::Caption);
            EXPECT_NEAR(kinds->rect.y + kinds->rect.h / 2, author_top + 116 + 9, 0.5) << what;

            // The Snap line is the one caption between the version line and the author.
            std::vector<std::string> snap_lines;
            for (const Painter::DrawnText& d : r.texts) {
                if (d.rect.y > cy + 160 && d.rect.y < cy + 182 && d.font == Font::Caption) {
                    snap_lines.push_back(d.text);
                }
            }
            if (!c.line) {
                EXPECT_TRUE(snap_lines.empty()) << what << ": " << snap_lines.at(0);
                continue;
            }
            ASSERT_EQ(snap_lines.size(), 1u) << what;
            if (rtl) {
                // Translated, with the numbers kept left to right inside it.
                EXPECT_NE(snap_lines[0].find("\u20661.0.2\u2069"), std::string::npos) << what;
                if (c.revision && *c.revision) {
                    EXPECT_NE(snap_lines[0].find("\u206617\u2069"), std::string::npos) << what;
                }
            } else {
                EXPECT_EQ(snap_lines[0], c.line);
            }
        }
    }
}

// The icon's gradient, as the SVG defines it: from #FF599E at the rounded square's top-left
// corner (8, 8) to #FF9C6B at its bottom-right (120, 120), in the SVG's 128-pixel units.
uint32_t icon_gradient_at(double sx, double sy) {
    const double t = ((sx - 8) + (sy - 8)) / 224;
    const auto channel = [&](int from, int to) {
        return static_cast<uint32_t>(from + t * (to - from) + 0.5);
    };
    return 0xFF0000u | channel(0x59, 0x9C) << 8 | channel(0x9E, 0x6B);
}

TEST_F(page_overlays_test, the_about_card_paints_its_icon_into_the_72_pixel_square) {
    ScanSession s;
    ViewState v;
    v.m_overlay = Overlay::About;
    ScopedEnv version("SNAP_VERSION", nullptr);
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        for (const Palette& pal : {Palette::light(), Palette::dark_()}) {
            Rendered r(
                v, s, [](Frame& f) { pages::draw_overlay(f); }, kW, kH, rtl, pal);
            // Centred, so mirroring leaves it in place.
            const int x0 = (kW - 72) / 2;
            const int y0 = (kH - 362) / 2 + 26;
            // Pixel centres mapped into the SVG: clear of the white bird, inside the rounded
            // square's corners.
            for (const auto& [px, py] :
                 {std::pair{13, 13}, std::pair{58, 58}, std::pair{58, 13}, std::pair{13, 58}}) {
                const double scale = 128.0 / 72;
                const uint32_t want = icon_gradient_at((px + 0.5) * scale, (py + 0.5) * scale);
                const uint32_t got = r.at(x0 + px, y0 + py);
                EXPECT_TRUE(near(got, want, 6)) << (rtl ? "rtl " : "ltr ") << px << "," << py
                                                << ": " << std::hex << got << " want " << want;
            }
            // The bird in white at its body, and the card itself in the square's empty corner:
            // the image is scaled into the square, not painted at its own size.
            EXPECT_TRUE(near(r.at(x0 + 36, y0 + 38), 0xFFFFFF, 24))
                << std::hex << r.at(x0 + 36, y0 + 38);
            EXPECT_EQ(r.at(x0 + 1, y0 + 1), rgb_of(pal.bar));
            EXPECT_EQ(r.at(x0 + 72 + 2, y0 + 36), rgb_of(pal.bar));
            // Around the rounded corners, where the image is partly transparent, each pixel lies
            // between the card and the gradient: the image's alpha is honoured.
            const uint32_t card = rgb_of(pal.bar);
            for (const int corner : {0, 52}) {
                for (int py = corner; py < corner + 20; ++py) {
                    for (int px = corner; px < corner + 20; ++px) {
                        const double scale = 128.0 / 72;
                        const auto inside = [&](int p) {
                            return std::clamp((p + 0.5) * scale, 8.0, 120.0);
                        };
                        const uint32_t edge = icon_gradient_at(inside(px), inside(py));
                        const uint32_t got = r.at(x0 + px, y0 + py);
                        for (const int shift : {0, 8, 16}) {
                            const int g = static_cast<int>(got >> shift & 0xFF);
                            const int a = static_cast<int>(card >> shift & 0xFF);
                            const int b = static_cast<int>(edge >> shift & 0xFF);
                            EXPECT_TRUE(g >= std::min(a, b) - 6 && g <= std::max(a, b) + 6)
                                << px << "," << py << std::hex << ": " << got;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(page_overlays_test, the_website_link_is_exactly_as_wide_as_the_address) {
    ScanSession s;
    ViewState v;
    v.m_overlay = Overlay::About;
    ScopedEnv version("SNAP_VERSION", nullptr);
    for (const bool rtl : {false, true}) {
        use_direction(rtl);
        Rendered r = overlay_only(v, s, rtl);
        const std::vector<HitTarget> link = r.find(Act::LinkWebsite, 0);
        ASSERT_EQ(link.size(), 1u);
        const std::string shown =
            rtl ? "\u2066" + std::string(build_info::kWebsite) + "\u2069" : build_info::kWebsite;
        const Painter::DrawnText* text = r.text(shown);
        ASSERT_NE(text, nullptr) << (rtl ? "rtl" : "ltr");
        EXPECT_GT(text->rect.w, 40);
        EXPECT_NEAR(link[0].rect.x, text->rect.x, 0.01);
        EXPECT_NEAR(link[0].rect.w, text->rect.w, 0.01);
        EXPECT_NEAR(link[0].rect.x + link[0].rect.w / 2, kW / 2.0, 0.01);
        EXPECT_NEAR(link[0].rect.y, (kH - 362) / 2.0 + 238, 0.01);
        EXPECT_EQ(text->colour.r, 1.0);  // the accent's pink
        // Beside the address the card's backdrop answers, not the link.
        ViewState clicked;
        clicked.m_targets = r.targets;
        const double mid_y = link[0].rect.y + 10;
        EXPECT_EQ(clicked.hit_test(link[0].rect.x + 1, mid_y).act, Act::LinkWebsite);
        EXPECT_EQ(clicked.hit_test(link[0].rect.x - 2, mid_y).act, Act::CloseOverlay);
        EXPECT_EQ(clicked.hit_test(link[0].rect.x + link[0].rect.w + 2, mid_y).act,
                  Act::CloseOverlay);
    }
}

}  // namespace

// The shortcuts card: a card like the About card's, 500 wide and 28 pixels a row, each row's
// keys as pills from the start edge and what they do at 170 from it, Close at the bottom; only
// the backdrop and Close are targets. The About card keeps its own layout beside it.
TEST(page_overlays_shortcuts_test, the_shortcuts_card_lists_the_keys_and_closes) {
    ScanSession s;
    ViewState v;
    v.m_overlay = Overlay::Shortcuts;
    const double cw = 500, ch = 64 + 28 * 14 + 66;
    const double cx = (kW - cw) / 2, cy = (kH - ch) / 2;
    for (const bool rtl : {false, true}) {
        I18n::instance().set_language(rtl ? "ar" : "en");
        const Rendered r = overlay_only(v, s, rtl);
        const std::string what = rtl ? "rtl" : "ltr";
        ASSERT_EQ(r.targets.size(), 2u) << what;
        expect_rect(r.targets[0].rect, rect_of(0, 0, kW, kH), what + " backdrop");
        const Painter::DrawnText* close = r.text(I18n::instance().tr("Close"));
        ASSERT_NE(close, nullptr);
        // The last "Close" drawn is the button's label, below the row that names Escape.
        const Painter::DrawnText* label = close;
        for (const Painter::DrawnText& t : r.texts) {
            if (t.text == close->text) label = &t;
        }
        const double bw = label->rect.w + 34;
        EXPECT_EQ(r.targets[1].act, Act::CloseOverlay);
        expect_rect(r.targets[1].rect, rect_of(cx + (cw - bw) / 2, cy + ch - 46, bw, 32),
                    what + " Close");
        // What each row does starts 170 after the keys' column, row after row.
        const Painter::DrawnText* quit = r.text(I18n::instance().tr("Quit"));
        const Painter::DrawnText* focus = r.text(I18n::instance().tr("Move the focus"));
        ASSERT_NE(quit, nullptr) << what;
        ASSERT_NE(focus, nullptr) << what;
        const RectF first = mirrored(focus->rect, rtl);
        const RectF last = mirrored(quit->rect, rtl);
        EXPECT_NEAR(first.x, cx + 24 + 170, 0.5) << what;
        EXPECT_NEAR(last.x, first.x, 0.5) << what;
        EXPECT_NEAR(last.y - first.y, 28 * 13, 0.5) << what;
        // The keys read left to right in both directions.
        EXPECT_NE(r.text(rtl ? "\u2066Ctrl+Q\u2069" : "Ctrl+Q"), nullptr) << what;
    }
    I18n::instance().set_language("en");
}
