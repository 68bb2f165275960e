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
inline constexpr double kAboutHeight = 340;        // the About card without a Snap line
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
inline constexpr int kLanguageColumns = 3;          // languages to a row
inline constexpr double kLanguageRowPitch = 26;     // row to row in the grid
inline constexpr double kLanguageCellHeight = 24;   // one language
inline constexpr double kLanguageCellGap = 6;       // between neighbouring languages
inline constexpr double kLanguageTextInset = 6;     // a language's name from its cell's start
inline constexpr double kLanguageTextRoom = 18;     // a column's width beyond its name's
inline constexpr double kLanguageCellRadius = 7;    // the current language's corners
inline constexpr double kSettingsCloseBottom = 44;  // the Close's top above the card's bottom

}  // namespace metrics
