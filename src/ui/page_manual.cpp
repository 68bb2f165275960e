// The remove-by-hand page: what the deletion could not reach, each with a way to the file
// manager.

#include "page_manual.h"

#include <algorithm>

#include "format.h"
#include "i18n.h"
#include "page_cards.h"

namespace pages {

namespace {

constexpr double kManualCardHeight = 66;
constexpr double kManualCardPitch = 74;

}  // namespace

Laid draw_manual_list(Frame& f) {
    Painter& p = f.p;
    const Palette& pal = p.palette();
    const ViewState& v = f.view;
    const RectF content = f.bands.content;
    const double hx = content.x + 22;
    const double hw = content.w - 50;
    const double hy = content.y + 22;

    const std::vector<Item>& manual = f.snap.manual;

    p.draw_icon_chip(Glyph::Folder, rect_of(hx, hy + 2, 46, 46), kManualRed);
    p.draw_label(tr("Remove manually"), Font::Title, rect_of(hx + 60, hy, hw - 60, 26), pal.text,
                 1);
    double ly = hy + 26;
    const char* explanation =
        tr("These are outside this app's reach — usually because it runs in a "
           "sandbox. Your file manager has full access: one click opens the location "
           "with the item selected.");
    for (const std::string& line : p.wrap_text(explanation, Font::Body, hw - 60)) {
        p.draw_label(line, Font::Body, rect_of(hx + 60, ly, hw - 60, 18), pal.secondary, 1);
        ly += 18;
    }
    p.add_element(rect_of(hx + 60, hy, hw - 60, ly - hy), Element{.role = Role::Label,
                                                                  .part = Part::PageButtons,
                                                                  .name = tr("Remove manually"),
                                                                  .description = explanation});

    const double top = std::max(hy + 70, ly + 14);
    const char* show = tr("Show in file manager");
    const double bw = p.measure_text(show, Font::Body) + 30;
    const auto button_at = [&](int64_t i) {
        const double y = top - v.m_scroll + kManualCardPitch * static_cast<double>(i);
        return rect_of(hx + hw - bw - 14, y + (kManualCardHeight - 30) / 2, bw, 30);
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

            p.fill_round_rect(card, 12, pal.bar, 1);
            p.stroke_round_rect(card, 12, pal.divider, 1, 1);
            p.fill_round_rect(rect_of(card.x + 1, card.y + 10, 4, card.h - 20), 2, kManualRed, 1);

            const RectF button =
                rect_of(card.x + card.w - bw - 14, card.y + (kManualCardHeight - 30) / 2, bw, 30);
            p.fill_round_rect(button, 8, pal.control, 1);
            p.stroke_round_rect(button, 8, pal.control_edge, 1, 1);
            p.draw_label_center(show, Font::Body, button, pal.text, 1);
            std::string about = item.name + ", " + item.path;
            if (!item.detail.empty()) about += ", " + item.detail;
            p.add_target(button, Act::OpenManualItem, static_cast<int32_t>(i),
                         Element{.role = Role::PushButton,
                                 .part = Part::Cards,
                                 .name = show,
                                 .description = std::move(about),
                                 .list = kListCards});

            const double h = card.w - 34 - bw - 20;
            double name_w = h;
            if (item.size_known) {
                const std::string size = p.ltr(fmt::bytes(item.size));
                const double sw = p.measure_text(size, Font::MonoBold);
                name_w = h - (sw + 10);
                p.draw_label(size, Font::MonoBold,
                             rect_of(card.x + 20 + name_w + 10, card.y + 8, sw + 10, 20), pal.text,
                             1);
            }
            p.draw_label(p.truncate_to_width(item.name, Font::BodyBold, name_w), Font::BodyBold,
                         rect_of(card.x + 20, card.y + 8, name_w, 20), pal.text, 1);
            p.draw_label(p.ltr(p.truncate_path_middle(item.path, Font::Mono, h)), Font::Mono,
                         rect_of(card.x + 20, card.y + 28, h, 16), pal.secondary, 1);
            // On this page the detail holds why the deletion failed.
            if (!item.detail.empty()) {
                p.draw_pill(card.x + 20, card.y + 46,
                            p.truncate_to_width(item.detail, Font::CaptionBold, h - 10),
                            Font::CaptionBold, kManualRed, 0.16);
            }
        },
        button_at);
    return Laid{.content_height = height};
}

}  // namespace pages
