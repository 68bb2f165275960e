// The remove-by-hand page: what the deletion could not reach, each with a way to the file
// manager.

#include "page_manual.h"

#include <algorithm>

#include "format.h"
#include "i18n.h"
#include "metrics.h"
#include "page_cards.h"

namespace pages {

using namespace metrics;

// Lays out a fixed heading and its wrapped explanation, then hands one card per snapshot item to
// draw_card_list, with one callback that paints a card and another that only works out where its
// button lies. The scroll enters the card positions but not the heading's, so the heading stays
// put while the cards move. Each button is registered under its item's position in the list, so
// the index is only meaningful against that same list.
Laid draw_manual_list(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const ViewState& v = f.view;
    const RectF content = f.bands.content;
    const double hx = content.x + kPageMargin;
    const double hw = content.w - kPageInset;
    const double hy = content.y + kPageMargin;

    // May be empty: draw_content picks this page by the selection alone, and the heading then
    // stands over a list with a count of 0.
    const std::vector<Item>& manual = f.snap.manual;

    p.draw_icon_chip(Glyph::Folder,
                     rect_of(hx, hy + kHeaderChipTop, kHeaderChipSize, kHeaderChipSize),
                     kManualRed);
    p.draw_label(tr("Remove manually"), Font::Title,
                 rect_of(hx + kHeaderTextX, hy, hw - kHeaderTextX, kTitleLineHeight), pal.text, 1);
    // Runs down the explanation line by line; after the loop it is the bottom edge of the text,
    // which sizes the label element and places the cards.
    double ly = hy + kTitleLineHeight;
    const char* explanation =
        tr("These are outside this app's reach — usually because it runs in a "
           "sandbox. Your file manager has full access: one click opens the location "
           "with the item selected.");
    for (const std::string& line : p.wrap_text(explanation, Font::Body, hw - kHeaderTextX)) {
        p.draw_label(line, Font::Body,
                     rect_of(hx + kHeaderTextX, ly, hw - kHeaderTextX, kManualLinePitch),
                     pal.secondary, 1);
        ly += kManualLinePitch;
    }
    p.add_element(rect_of(hx + kHeaderTextX, hy, hw - kHeaderTextX, ly - hy),
                  Element{.role = Role::Label,
                          .part = Part::PageButtons,
                          .name = tr("Remove manually"),
                          .description = explanation});

    // A long translation or a narrow window wraps into more lines, so the cards start below
    // whichever reaches lower, the standard header or the text.
    const double top = std::max(hy + kHeaderHeight, ly + kManualTextGap);
    const char* show = tr("Show in file manager");
    // Measured once because the label is the same on every card; button_at and the card painter
    // must both use this width.
    const double bw = p.measure_text(show, Font::Body) + kManualButtonPadding;
    // Gives the button's place from the index alone, without a painted card. It has to agree with
    // the rectangle computed in the painter below, so change both together.
    const auto button_at = [&](int64_t i) {
        const double y = top - v.m_scroll + kManualCardPitch * static_cast<double>(i);
        return rect_of(hx + hw - bw - kManualButtonEnd, y + (kManualCardHeight - kButtonHeight) / 2,
                       bw, kButtonHeight);
    };
    const CardList list{.content = content,
                        .top = top,
                        .scroll = v.m_scroll,
                        .x = hx,
                        .w = hw,
                        .pitch = kManualCardPitch,
                        .height = kManualCardHeight,
                        .count = static_cast<int64_t>(manual.size()),
                        .act = Act::OpenManualItem,
                        .role = Role::PushButton};
    const double height = draw_card_list(
        p, list,
        [&](int64_t i, const RectF& card) {
            const Item& item = manual[static_cast<size_t>(i)];

            p.fill_round_rect(card, kItemCardRadius, pal.bar, 1);
            p.stroke_round_rect(card, kItemCardRadius, pal.divider, kCardLine, 1);
            p.fill_round_rect(rect_of(card.x + kStripInsetX, card.y + kStripInsetY, kStripWidth,
                                      card.h - 2 * kStripInsetY),
                              kStripRadius, kManualRed, 1);

            const RectF button =
                rect_of(card.x + card.w - bw - kManualButtonEnd,
                        card.y + (kManualCardHeight - kButtonHeight) / 2, bw, kButtonHeight);
            p.fill_round_rect(button, kButtonRadius, pal.control, 1);
            p.stroke_round_rect(button, kButtonRadius, pal.control_edge, kCardLine, 1);
            p.draw_label_center(show, Font::Body, button, pal.text, 1);
            // Every button has the same name, so the description tells them apart: "name, path",
            // then the reason if there is one.
            std::string about = item.name + ", " + item.path;
            if (!item.detail.empty()) about += ", " + item.detail;
            p.add_target(button, Act::OpenManualItem, static_cast<int32_t>(i),
                         Element{.role = Role::PushButton,
                                 .part = Part::Cards,
                                 .name = show,
                                 .description = std::move(about),
                                 .list = kListCards});

            // A width, despite its letter: from the text's start to kManualButtonGap before the
            // button.
            const double h = card.w - (kManualTextX + kManualButtonEnd) - bw - kManualButtonGap;
            double name_w = h;
            // The size takes its room from the name, so the two never overlap: with h at 300 and
            // the size plus its gap taking 70, the name keeps 230. An unknown size leaves the name
            // all of h.
            if (item.size_known) {
                const std::string size = p.ltr(fmt::bytes(item.size));
                const double sw = p.measure_text(size, Font::MonoBold);
                name_w = h - (sw + kManualSizeGap);
                p.draw_label(size, Font::MonoBold,
                             rect_of(card.x + kManualTextX + name_w + kManualSizeGap,
                                     card.y + kItemNameTop, sw + kManualSizeGap, kBodyLineHeight),
                             pal.text, 1);
            }
            p.draw_label(
                p.truncate_to_width(item.name, Font::BodyBold, name_w), Font::BodyBold,
                rect_of(card.x + kManualTextX, card.y + kItemNameTop, name_w, kBodyLineHeight),
                pal.text, 1);
            // Shortened first and wrapped by ltr afterwards, so the cut works on the bare path.
            // The size sits on the name's row, so the path has the full width.
            p.draw_label(
                p.ltr(p.truncate_path_middle(item.path, Font::Mono, h)), Font::Mono,
                rect_of(card.x + kManualTextX, card.y + kItemPathTop, h, kCaptionLineHeight),
                pal.secondary, 1);
            // On this page the detail holds why the deletion failed.
            if (!item.detail.empty()) {
                p.draw_pill(
                    card.x + kManualTextX, card.y + kManualReasonTop,
                    p.truncate_to_width(item.detail, Font::CaptionBold, h - kManualReasonRoom),
                    Font::CaptionBold, kManualRed, 0.16);
            }
        },
        button_at);
    return Laid{.content_height = height};
}

}  // namespace pages
