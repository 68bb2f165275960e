#pragma once

// Every size and distance of the window's layout, in pixels unless said otherwise, for the left
// to right layout that the painter mirrors. A value that several places share has one name here;
// a page's own proportions (a share of a card's width, a half) stay beside their arithmetic.
// Constants only: any unit and thread may read them.
namespace metrics {

// Font sizes, absolute.
inline constexpr double kBodySize = 13;     // Body, BodyBold and MonoBold
inline constexpr double kCaptionSize = 11;  // Caption and CaptionBold
inline constexpr double kTitleSize = 19;    // Title
inline constexpr double kHeroSize = 34;     // Hero
inline constexpr double kMonoSize = 11.5;   // Mono

// Bands.
inline constexpr double kToolbarHeight = 46;     // the toolbar across the top
inline constexpr double kFooterHeight = 74;      // the footer across the bottom
inline constexpr double kSidebarMaxWidth = 268;  // the sidebar at its widest
inline constexpr double kSidebarShare = 0.34;    // the sidebar's share of the window's width

// Buttons, pills and the focus ring.
inline constexpr double kButtonPadding = 26;       // a button's width beyond its label's
inline constexpr double kButtonHeight = 30;        // a toolbar or card button
inline constexpr double kButtonRadius = 8;         // a button's and a field's corners
inline constexpr double kWideButtonPadding = 34;   // a dialog's or card's button beyond its label
inline constexpr double kWideButtonRadius = 9;     // a dialog's, card's or footer's button corners
inline constexpr double kPillPaddingX = 14;        // a pill's width beyond its text's
inline constexpr double kPillPaddingY = 5;         // a pill's height beyond its font's
inline constexpr double kBarMinFill = 5;           // the least a progress bar shows once above 0
inline constexpr double kFocusRingGap = 3;         // between an element and its focus ring
inline constexpr double kFocusRingMaxRadius = 13;  // the focus ring's corners at most
inline constexpr double kFocusRingWidth = 2;       // the focus ring's line

// Toolbar.
inline constexpr double kToolbarMargin = 13.2;       // the chip and the last button from the edges
inline constexpr double kToolbarChipTop = 10;        // the product's chip below the band's top
inline constexpr double kToolbarChipSize = 26;       // the product's chip
inline constexpr double kProductNameX = 47.2;        // where the product's name starts
inline constexpr double kToolbarProgressTop = 37;    // the scan's bar under the name
inline constexpr double kToolbarProgressHeight = 3;  // the scan's bar
inline constexpr double kToolbarButtonTop = 8;       // the buttons below the band's top
inline constexpr double kButtonGap = 8;              // between neighbouring buttons

// Sidebar.
inline constexpr double kSidebarPadding = 8;          // rows from the start edge and the top
inline constexpr double kSidebarRowInset = 20;        // the band's width beyond a row's
inline constexpr double kSidebarRowHeight = 46;       // one row
inline constexpr double kSidebarFixedRowPitch = 50;   // Overview and Remove manually, row to row
inline constexpr double kRowRadius = 9;               // a row's highlight corners
inline constexpr double kRowChipInset = 9;            // a row's chip from its corner
inline constexpr double kRowChipSize = 28;            // a row's chip
inline constexpr double kSidebarTextX = 47;           // a row's texts from its start
inline constexpr double kSidebarTitleTop = 6;         // a row's title below its top
inline constexpr double kSidebarStatusTop = 23;       // a row's status below its top
inline constexpr double kSidebarTextRoom = 55;        // a row's width beyond its texts'
inline constexpr double kSidebarBadgedTextRoom = 85;  // the same with a count badge
inline constexpr double kSidebarManualTextRoom = 90;  // the same on Remove manually
inline constexpr double kGroupHeadingHeight = 26;     // a group's heading, above its rows
inline constexpr double kGroupGap = 6;                // after a group's last row
inline constexpr double kGroupHeadingTop = 6;         // a heading's text below its top
inline constexpr double kGroupGlyphX = 16;            // a heading's glyph from the band's start
inline constexpr double kGroupGlyphTop = 3;           // a heading's glyph below its text's top
inline constexpr double kGroupGlyphSize = 13;         // a heading's glyph
inline constexpr double kGroupTitleX = 35;            // a heading's title from the band's start
inline constexpr double kGroupTitleRoom = 88;         // a row's width beyond its heading's title
inline constexpr double kSidebarBottomPadding = 10;   // after the last group
inline constexpr double kBadgePaddingX = 12;          // a count badge beyond its text's width
inline constexpr double kBadgeEndInset = 8;           // a badge from its row's end
inline constexpr double kBadgeTop = 15;               // a badge below its row's top
inline constexpr double kBadgeHeight = 17;            // a badge
inline constexpr double kBadgeRadius = 8.5;           // a badge's corners

// Text lines.
inline constexpr double kTitleLineHeight = 26;    // a Title line
inline constexpr double kBodyLineHeight = 20;     // a Body line
inline constexpr double kCaptionLineHeight = 16;  // a Caption line
inline constexpr double kSmallLineHeight = 18;    // a Caption line under a centred title

// Scroll indicator.
inline constexpr double kScrollTrackInset = 6;       // the track from the band's top and bottom
inline constexpr double kScrollThumbMinHeight = 28;  // the thumb at its shortest
inline constexpr double kScrollThumbEndInset = 8;    // the thumb's start from the band's end
inline constexpr double kScrollThumbWidth = 4;       // the thumb
inline constexpr double kScrollThumbRadius = 2;      // the thumb's corners

// Overlays.
inline constexpr double kOverlayMargin = 60;       // the window's width beyond a card's, at least
inline constexpr double kCardRadius = 16;          // a card's corners, and the About icon's
inline constexpr double kCardTitleTop = 22;        // a card's title below its top
inline constexpr double kCloseButtonBottom = 46;   // a Close's top above its card's bottom
inline constexpr double kCloseButtonHeight = 32;   // a card's Close
inline constexpr double kDialogWidth = 460;        // the dialog at its widest
inline constexpr double kDialogInset = 24;         // the dialog's texts and buttons from its sides
inline constexpr double kDialogChrome = 150;       // the dialog's height beyond its message
inline constexpr double kDialogMessageTop = 58;    // the message below the card's top
inline constexpr double kDialogButtonBottom = 48;  // the buttons' top above the card's bottom
inline constexpr double kDialogButtonHeight = 34;  // a dialog button
inline constexpr double kDialogButtonGap = 10;     // between dialog buttons
inline constexpr double kAboutWidth = 440;         // the About card at its widest
inline constexpr double kAboutHeight = 362;        // the About card without a Snap line
inline constexpr double kAboutSnapLine = 20;       // what the Snap line adds
inline constexpr double kIconSize = 72;            // the About card's icon
inline constexpr double kAboutIconTop = 26;        // the icon below the card's top
inline constexpr double kAboutNameTop = 114;       // the product's name below the card's top
inline constexpr double kAboutVersionTop = 144;    // the version line below the card's top
inline constexpr double kAboutSnapTop = 164;       // the Snap line below the card's top
inline constexpr double kAboutCreditsTop = 170;    // the author's line below the card's top
inline constexpr double kAboutLinePitch = 22;      // between the author's and the company's lines
inline constexpr double kAboutLinkPitch = 24;      // before the link and before the address
inline constexpr double kShortcutsWidth = 500;     // the shortcuts card at its widest
inline constexpr double kShortcutsHead = 64;       // the first row below the card's top
inline constexpr double kShortcutsFoot = 66;       // the card's bottom below the last row
inline constexpr double kShortcutRowPitch = 28;    // row to row
inline constexpr double kShortcutRowHeight = 22;   // one row
inline constexpr double kShortcutKeysWidth = 170;  // the keys' column
inline constexpr double kShortcutPillTop = 2;      // a key's pill below its row's top
inline constexpr double kShortcutPillGap = 6;      // between a row's key pills

// Settings card.
inline constexpr double kSettingsWidth = 470;           // the card at its widest
inline constexpr double kSettingsInset = 22;            // the card's contents from its sides
inline constexpr double kSettingsChrome = 332;          // the card's height above its language grid
inline constexpr double kSettingsSnapChrome = 350;      // the same with the Snap note
inline constexpr double kSettingsFoot = 76;             // below the language grid
inline constexpr double kSettingsTitleTop = 20;         // the title below the card's top
inline constexpr double kSettingsThemeHeadingTop = 58;  // the first heading below the card's top
inline constexpr double kSettingsThemeTop = 80;         // the theme buttons below the card's top
inline constexpr double kThemeButtonPadding = 28;       // a theme button beyond its label
inline constexpr double kProjectsHeadingTop = 44;       // its heading below the theme buttons' top
inline constexpr double kProjectsPathTop = 64;          // the folder below the theme buttons' top
inline constexpr double kProjectsButtonTop = 60;        // Choose below the theme buttons' top
inline constexpr double kProjectsHelpTop = 88;         // the help line below the theme buttons' top
inline constexpr double kProjectsPathRoom = 150;       // the card's width beyond the folder's
inline constexpr double kFileManagerTop = 118;         // its heading below the theme buttons' top
inline constexpr double kFileManagerButtonTop = 16;    // Test below the heading's top
inline constexpr double kFileManagerDetectedTop = 20;  // the detected name below the heading's top
inline constexpr double kFileManagerDetectedRoom = 66;  // the card's width beyond the name and Test
inline constexpr double kFieldTop = 46;                 // the field below the heading's top
inline constexpr double kFieldHeight = 30;              // the command field
inline constexpr double kFieldClearWidth = 24;          // the clear button beside the field
inline constexpr double kFieldClearGap = 6;             // between the field and its clear button
inline constexpr double kFieldPaddingX = 9;             // the field's text from its start
inline constexpr double kFieldPaddingY = 5;             // the field's text below its top
inline constexpr double kFieldFocusLine = 1.6;          // the field's outline while it is edited
inline constexpr double kCaretRoom = 2;             // kept free at the field's end for the caret
inline constexpr double kCaretTop = 6;              // the caret below the field's top
inline constexpr double kCaretWidth = 1.5;          // the caret
inline constexpr double kCaretHeight = 18;          // the caret
inline constexpr double kFieldHelpTop = 36;         // the help line below the field's top
inline constexpr double kFieldNoteTop = 54;         // the Snap note below the field's top
inline constexpr double kSnapNotePitch = 18;        // what the Snap note adds
inline constexpr double kLanguageHeadingTop = 12;   // its heading below the line above
inline constexpr double kLanguageGridTop = 34;      // the grid below the line above
inline constexpr int kLanguageColumns = 4;          // languages to a row
inline constexpr double kLanguageRowPitch = 26;     // row to row in the grid
inline constexpr double kLanguageCellHeight = 24;   // one language
inline constexpr double kLanguageCellGap = 6;       // between neighbouring languages
inline constexpr double kLanguageTextInset = 6;     // a language's name from its cell's start
inline constexpr double kLanguageTextRoom = 18;     // a column's width beyond its name's
inline constexpr double kLanguageCellRadius = 7;    // the current language's corners
inline constexpr double kSettingsCloseBottom = 44;  // the Close's top above the card's bottom
inline constexpr double kStaleSection = 66;         // the stale period's heading and choices
inline constexpr double kStaleButtonsTop = 22;      // those choices below their heading's top

// Pages in the content band.
inline constexpr double kPageMargin = 22;     // a page from the band's start and top, and below it
inline constexpr double kPageEndMargin = 28;  // a page from the band's end, where the thumb runs
inline constexpr double kPageInset =
    kPageMargin + kPageEndMargin;                  // the band's width beyond a page's
inline constexpr double kHeaderHeight = 70;        // a page's header above its list
inline constexpr double kHeaderChipTop = 2;        // the header's chip below the page's top
inline constexpr double kHeaderChipSize = 46;      // the header's chip
inline constexpr double kHeaderTextX = 60;         // the header's texts from the page's start
inline constexpr double kHeaderSubtitleTop = 25;   // the subtitle below the page's top
inline constexpr double kHeaderEntriesTop = 45;    // the entries line below the page's top
inline constexpr double kHeaderTextHeight = 61;    // the title, subtitle and entries line together
inline constexpr double kHeaderButtonTop = 8;      // the header's buttons below the page's top
inline constexpr double kHeaderButtonsRoom = 340;  // the page's width beyond the header's texts
inline constexpr double kNothingFoundGap = 30;     // "Nothing found" to the line under it

// The page's width beyond the header's texts on a page of project items, whose header holds a
// fourth button ("Stale ones").
inline constexpr double kProjectHeaderButtonsRoom = 480;
// The keep pill's text at most this part of the card's text width, so that a long project name
// leaves the item's name its room.
inline constexpr double kKeepHintShare = 0.4;

// Item cards, on a category's page and on the remove-by-hand page.
inline constexpr double kItemCardHeight = 96;     // a category's item card
inline constexpr double kItemCardPitch = 104;     // a category's card and the gap below it
inline constexpr double kItemCardRadius = 12;     // a card's corners
inline constexpr double kCardLine = 1;            // a card's outline
inline constexpr double kSelectedCardLine = 1.5;  // a ticked card's outline
inline constexpr double kStripInsetX = 1;         // the safety strip from the card's start
inline constexpr double kStripInsetY = 10;        // the safety strip from the card's top and bottom
inline constexpr double kStripWidth = 4;          // the safety strip
inline constexpr double kStripRadius = 2;         // the safety strip's corners
inline constexpr double kCheckBoxX = 16;          // the check box from the card's start
inline constexpr double kCheckBoxSize = 18;       // the check box
inline constexpr double kCheckBoxRadius = 5;      // the check box's corners
inline constexpr double kCheckBoxLine = 1.2;      // an empty check box's outline
inline constexpr double kItemTextX = 46;          // the card's texts from its start
inline constexpr double kItemTextRoom = 62;       // the card's width beyond its texts'
inline constexpr double kItemGap = 8;             // between the name, its keep pill and its size
inline constexpr double kKeepHintRoom = 22;  // the keep pill's width beyond its text's, and its gap
inline constexpr double kItemNameTop = 8;    // the name and size below the card's top
inline constexpr double kItemPillTop = 10;   // the keep pill below the card's top
inline constexpr double kItemPathTop = 28;   // the path below the card's top
inline constexpr double kItemLevelGap = 12;  // between the size bar and the safety pill
inline constexpr double kItemBarTop = 50;    // the size bar below the card's top
inline constexpr double kItemLevelTop = 44;  // the safety pill below the card's top
inline constexpr double kBarHeight = 7;      // a size bar, on a card or in the ranking
inline constexpr double kAgeGlyphTop = 70;   // the clock below the card's top
inline constexpr double kAgeGlyphSize = 11;  // the clock
inline constexpr double kAgeTextX = 15;      // the age from the clock's start
inline constexpr double kAgeTop = 66;        // the age below the card's top
inline constexpr double kManualCardHeight = 66;     // a remove-by-hand card
inline constexpr double kManualCardPitch = 74;      // a remove-by-hand card and the gap below it
inline constexpr double kManualLinePitch = 18;      // the explanation's lines
inline constexpr double kManualTextGap = 14;        // the explanation's last line to the list
inline constexpr double kManualButtonPadding = 30;  // its button's width beyond the label's
inline constexpr double kManualButtonEnd = 14;      // its button from the card's end
inline constexpr double kManualTextX = 20;          // its texts from the card's start
inline constexpr double kManualButtonGap = 20;      // its texts' end to its button
inline constexpr double kManualSizeGap = 10;        // its name to its size
inline constexpr double kManualReasonTop = 46;      // the reason's pill below the card's top
inline constexpr double kManualReasonRoom = 10;     // the texts' width beyond the reason's

// Footer.
inline constexpr double kFooterMargin = 22;         // its texts and button from the window's sides
inline constexpr double kFooterCaptionTop = 12;     // "TO BE FREED" below the band's top
inline constexpr double kFooterCaptionWidth = 220;  // "TO BE FREED"
inline constexpr double kFooterCaptionHeight = 14;  // "TO BE FREED"
inline constexpr double kFooterAmountTop = 26;      // the amount below the band's top
inline constexpr double kFooterAmountWidth = 260;   // the amount's box
inline constexpr double kFooterAmountHeight = 38;   // the amount's box
inline constexpr double kFooterDividerGap = 30;     // the amount's end to the divider
inline constexpr double kFooterDividerMin = 222;    // the divider at its nearest the start
inline constexpr double kFooterDividerInset = 16;   // the divider from the band's top and bottom
inline constexpr double kFooterTextGap = 18;        // the divider to the texts after it
inline constexpr double kFooterCountTop = 18;       // the selected count below the band's top
inline constexpr double kFooterCountWidth = 320;    // the selected count
inline constexpr double kFooterStatusTop = 38;      // the status line below the band's top
inline constexpr double kFooterStatusWidth = 340;   // the status line
inline constexpr double kFooterStatusHeight = 18;   // the status line
inline constexpr double kFooterBarTop = 58;         // the deletion's bar below the band's top
inline constexpr double kFooterBarWidth = 220;      // the deletion's bar
inline constexpr double kFooterBarHeight = 4;       // the deletion's bar
inline constexpr double kFooterButtonPadding = 40;  // the deletion button beyond its label
inline constexpr double kFooterButtonHeight = 36;   // the deletion button
inline constexpr double kFooterNoteGap = 16;        // the note to the deletion button

// Overview.
inline constexpr double kHeroHeight = 128;      // the hero card
inline constexpr double kHeroRadius = 18;       // the hero card's corners
inline constexpr double kOverviewCardGap = 20;  // between the overview's cards
inline constexpr double kChartHeight = 268;     // the chart's card
inline constexpr double kChartTop =
    kHeroHeight + kOverviewCardGap;  // the chart below the page's top
inline constexpr double kConsumersTop = kChartTop + kChartHeight + kOverviewCardGap;  // the ranking
inline constexpr double kHeroInset = 24;         // the hero's texts from its start
inline constexpr double kHeroCaptionTop = 18;    // "Storage to reclaim" below the card's top
inline constexpr double kHeroTotalTop = 38;      // the total below the card's top
inline constexpr double kHeroTotalHeight = 46;   // the total's line
inline constexpr double kHeroNoteTop = 88;       // the line under the total
inline constexpr double kStatBoxTop = 16;        // the first statistic below the card's top
inline constexpr double kStatBoxSecondTop = 68;  // the second statistic below the card's top
inline constexpr double kStatBoxPadding = 26;    // a statistic's width beyond its wider text
inline constexpr double kStatBoxEnd = 20;        // a statistic from the card's end
inline constexpr double kStatBoxHeight = 44;     // a statistic
inline constexpr double kStatBoxRadius = 12;     // a statistic's corners
inline constexpr double kStatValueTop = 4;       // a statistic's value below its top
inline constexpr double kStatCaptionTop = 23;    // a statistic's caption below its top
inline constexpr double kDonutRoom = 48;         // the chart card's height beyond the ring's
inline constexpr double kDonutDiameter = 220;    // the ring at its largest
inline constexpr double kDonutOuter = 110;       // the ring's outer radius at its largest
inline constexpr double kDonutInner = 63.8;      // the ring's inner radius at its largest
inline constexpr double kDonutStart = 24;        // the ring from the card's start
inline constexpr double kLegendGap = 28;         // the ring to the legend
inline constexpr double kLegendEnd = 20;         // the legend from the card's end
inline constexpr double kBesideInset =
    6;  // where a size may stand beside the ring, inside the card
inline constexpr double kBesideLegendGap = 16;  // such a size at the nearest to the legend
inline constexpr double kSliceGap = 0.022;      // radians, half the gap between neighbouring slices
inline constexpr double kSliceLabelSweep =
    0.38;                                       // radians, the least sweep of a slice with its size
inline constexpr double kRingLabelGap = 4;      // a size beside the ring from its outer edge
inline constexpr double kLabelGap = 2;          // between sizes beside the ring
inline constexpr double kHoleCaptionRise = 26;  // "total" above the ring's centre
inline constexpr double kHoleTotalRise = 10;    // the total above the ring's centre
inline constexpr double kHoleTotalHeight = 24;  // the total's line
inline constexpr double kHoleAreaDrop = 14;     // the largest area's name below the ring's centre
inline constexpr double kLegendHalfRow = 13;  // per row, the legend's rise above the ring's centre
inline constexpr double kLegendHeadingRise = 12;  // and the heading's beyond that
inline constexpr double kLegendRowPitch = 26;     // heading to row and row to row
inline constexpr double kLegendRowOutdent = 6;    // a row's highlight before the legend's start
inline constexpr double kLegendRowHeight = 24;    // one row
inline constexpr double kLegendRowRadius = 7;     // a row's highlight corners
inline constexpr double kLegendDotX = 12;         // a row's dot from its start, and below its top
inline constexpr double kLegendDotRadius = 5;     // a row's dot
inline constexpr double kLegendTextX = 24;        // a row's name from its start
inline constexpr double kLegendTextRoom = 156;    // the legend's width beyond a name's
inline constexpr double kLegendShareEnd = 94;     // a row's share from its end
inline constexpr double kLegendSizeEnd = 6;       // a row's size from its end
inline constexpr double kConsumerPitch = 52;      // a ranked row and the gap below it
inline constexpr double kConsumersChrome = 64;    // the ranking's card beyond its rows
inline constexpr double kConsumersInset = 20;     // the ranking's title from the card's sides
inline constexpr double kConsumersTitleTop = 14;  // the ranking's title below the card's top
inline constexpr double kConsumersTitleHeight = 22;  // the ranking's title
inline constexpr double kConsumersFirstRow = 46;     // the first row below the card's top
inline constexpr double kConsumerRowInset = 12;      // a row from the card's sides
inline constexpr double kConsumerRowHeight = 48;     // a ranked row
inline constexpr double kRankX = 8;                  // the rank from the row's start
inline constexpr double kRankWidth = 16;             // the rank
inline constexpr double kConsumerChipX = 28;         // the chip from the row's start
inline constexpr double kConsumerChipTop = 10;       // the chip below the row's top
inline constexpr double kConsumerTextX = 68;         // the name and bar from the row's start
inline constexpr double kConsumerTextTop = 6;        // the name and size below the row's top
inline constexpr double kConsumerTextHeight = 18;    // the name and size
inline constexpr double kConsumerTextRoom = 172;     // the row's width beyond the name's
inline constexpr double kConsumerSizeEnd = 10;       // the size from the row's end
inline constexpr double kConsumerBarTop = 30;        // the bar below the row's top
inline constexpr double kConsumerBarRoom = 78;       // the row's width beyond the bar's

// The full-page states: scanning, nothing found, not scanned.
inline constexpr double kHaloRadius = 44;       // the scanning halo
inline constexpr double kScanGlyphSize = 44;    // the scanning gear
inline constexpr double kScanTitleTop = 54;     // the title below the illustration's centre
inline constexpr double kScanBodyTop = 84;      // the line below the illustration's centre
inline constexpr double kStateGlyphSize = 52;   // the empty and not-scanned glyph
inline constexpr double kStateTitleTop = 40;    // their title below the glyph's centre
inline constexpr double kStateBodyTop = 70;     // their lines below the glyph's centre
inline constexpr double kStateTextHeight = 50;  // a state's title and first line together
inline constexpr double kStateTextRoom = 60;    // the band's width beyond a state's lines

// The keep pin of an item card and the Settings card's kept paths.
inline constexpr double kPinSize = 16;          // the pin's glyph, at the end of the first line
inline constexpr double kPinTarget = 26;        // the square it answers a click in
inline constexpr double kPinGap = 8;            // between the size and the pin
inline constexpr double kKeptHeadingGap = 8;    // the kept paths' heading below the language grid
inline constexpr double kKeptRowTop = 22;       // the first kept path below its heading
inline constexpr double kKeptRowPitch = 26;     // kept path to kept path
inline constexpr double kKeptRowHeight = 22;    // a kept path's row and its ×
inline constexpr double kKeptWindowMargin = 8;  // the window's height beyond the card's, at least

}  // namespace metrics
