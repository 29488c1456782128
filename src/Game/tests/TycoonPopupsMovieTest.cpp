// The kit's "tycoon_popups.swf" as the edit and unlock popups bind it: every
// clip and text field they name is in the movie, each text beside its
// shadow twin, and the panels carry the labels the popups play.
#include <gtest/gtest.h>

#include <string>

#include "KitMovie.h"
#include "swfcore/display/CharacterHandle.h"

namespace tycoonpopupsmovietest {

// The clips the popups find, show, hide or move to a frame.
const char* const kClips[] = {
    "mc_dimmer",
    "edit",
    "edit.mc_anim.btn_close",
    "edit.mc_anim.mc_element",
    "edit.mc_anim.mc_level",
    "edit.mc_anim.mc_bonus_info",
    "edit.mc_anim.mc_collect_info",
    "edit.mc_anim.mc_collect_info.btn_collect",
    "edit.mc_anim.mc_collect_info.icon",
    "edit.mc_anim.mc_collect_info.mc_bar",
    "edit.mc_anim.mc_layout0",
    "edit.mc_anim.mc_layout0.btn_sell",
    "edit.mc_anim.mc_layout0.btn_putaway",
    "edit.mc_anim.mc_layout1",
    "edit.mc_anim.mc_layout1.btn_sell",
    "edit.mc_anim.mc_layout1.btn_upgrade",
    "edit.mc_anim.mc_layout1.btn_putaway",
    "edit.mc_anim.mc_layout2",
    "edit.mc_anim.mc_layout2.btn_upgrade",
    "edit.mc_anim.mc_layout2.btn_putaway",
    "upgrade",
    "upgrade.mc_anim.btn_close",
    "upgrade.mc_anim.btn_upgrade_buy",
    "upgrade.mc_anim.btn_upgrade_buy.mc_enable",
    "upgrade.mc_anim.btn_upgrade_buy.mc_enable.mc_currency",
    "upgrade.mc_anim.btn_upgrade_buy.mc_enable.bkg",
    "upgrade.mc_anim.btn_upgrade_buy.mc_disable",
    "upgrade.mc_anim.mc_building_info",
    "upgrade.mc_anim.mc_building_info.current_icon",
    "upgrade.mc_anim.mc_building_info.next_icon",
    "upgrade.mc_anim.mc_special_info",
    "upgrade.mc_anim.WIP",
    "sell_confirm",
    "sell_confirm.anim.btn_ok",
    "sell_confirm.anim.btn_ok.mc_enable",
    "sell_confirm.anim.btn_ok.mc_currency",
    "sell_confirm.anim.btn_cancel",
    "unlock",
    "unlock.anim.btn_yes",
    "unlock.anim.btn_yes.mc_enable",
    "unlock.anim.btn_yes.mc_enable.mc_currency",
    "unlock.anim.btn_yes.mc_enable.bkg",
    "unlock.anim.btn_no",
};

// Each text field the popups write, and its shadow.
const struct {
    // Both paths are dot-separated and start at the movie's root. The twin's name follows no
    // single rule, which is why each row spells out both: tf_name and tf_text pair with a plain
    // tf_shadow, while tf_info1 pairs with tf_info1_shadow.
    const char* text;
    const char* shadow;
} kTexts[] = {
    {"edit.mc_anim.mc_element.tf_name", "edit.mc_anim.mc_element.tf_shadow"},
    {"upgrade.mc_anim.mc_element.tf_name", "upgrade.mc_anim.mc_element.tf_shadow"},
    {"sell_confirm.anim.mc_element.tf_name", "sell_confirm.anim.mc_element.tf_shadow"},
    {"edit.mc_anim.mc_level.tf_text", "edit.mc_anim.mc_level.tf_shadow"},
    {"upgrade.mc_anim.mc_level.tf_text", "upgrade.mc_anim.mc_level.tf_shadow"},
    {"sell_confirm.anim.mc_level.tf_text", "sell_confirm.anim.mc_level.tf_shadow"},
    {"edit.mc_anim.mc_bonus_info.tf_info1", "edit.mc_anim.mc_bonus_info.tf_info1_shadow"},
    {"edit.mc_anim.mc_collect_info.tf_collected", "edit.mc_anim.mc_collect_info.tf_collected_shadow"},
    {"sell_confirm.anim.mc_question.tf_name", "sell_confirm.anim.mc_question.tf_shadow"},
    {"sell_confirm.anim.btn_ok.mc_enable.tf_text", "sell_confirm.anim.btn_ok.mc_enable.tf_shadow"},
    {"upgrade.mc_anim.btn_upgrade_buy.mc_disable.tf_label",
     "upgrade.mc_anim.btn_upgrade_buy.mc_disable.tf_label_shadow"},
    {"upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_label", "upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_label_shadow"},
    {"upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_text", "upgrade.mc_anim.btn_upgrade_buy.mc_enable.tf_shadow"},
    {"upgrade.mc_anim.mc_building_info.tf_getlabel", "upgrade.mc_anim.mc_building_info.tf_getlabel_shadow"},
    {"upgrade.mc_anim.mc_building_info.tf_timelabel", "upgrade.mc_anim.mc_building_info.tf_timelabel_shadow"},
    {"upgrade.mc_anim.mc_building_info.tf_current_maxcoin",
     "upgrade.mc_anim.mc_building_info.tf_current_maxcoin_shadow"},
    {"upgrade.mc_anim.mc_building_info.tf_next_maxcoin", "upgrade.mc_anim.mc_building_info.tf_next_maxcoin_shadow"},
    {"upgrade.mc_anim.mc_building_info.tf_current_time", "upgrade.mc_anim.mc_building_info.tf_current_time_shadow"},
    {"upgrade.mc_anim.mc_building_info.tf_next_time", "upgrade.mc_anim.mc_building_info.tf_next_time_shadow"},
    {"upgrade.mc_anim.mc_special_info.tf_getlabel", "upgrade.mc_anim.mc_special_info.tf_getlabel_shadow"},
    {"upgrade.mc_anim.mc_special_info.tf_current_xp", "upgrade.mc_anim.mc_special_info.tf_current_xp_shadow"},
    {"upgrade.mc_anim.mc_special_info.tf_next_xp", "upgrade.mc_anim.mc_special_info.tf_next_xp_shadow"},
    {"upgrade.mc_anim.tf_upgrade_time", "upgrade.mc_anim.tf_upgrade_time_shadow"},
    {"unlock.anim.tf_title", "unlock.anim.tf_title_shadow"},
    {"unlock.anim.tf_info", "unlock.anim.tf_info_shadow"},
    {"unlock.anim.btn_yes.mc_enable.tf_label", "unlock.anim.btn_yes.mc_enable.tf_label_shadow"},
    {"unlock.anim.btn_yes.mc_enable.tf_text", "unlock.anim.btn_yes.mc_enable.tf_shadow"},
};

// The labels each panel is played from.
const struct {
    // Looked up like the paths in kClips, where each of these panels is listed too.
    const char* clip;
    // Each row needs both entries: one left out would be a null pointer, which the label loop
    // would still pass on. The unlock panel has its own pair, show and hide, where the others use
    // intro and outro.
    const char* labels[2];
} kLabels[] = {
    {"edit", {"intro", "outro"}},      {"upgrade", {"intro", "outro"}}, {"sell_confirm", {"intro", "outro"}},
    {"mc_dimmer", {"intro", "outro"}}, {"unlock", {"show", "hide"}},
};

// One movie serves the whole test, and the steps run from reading to changing it: paths are looked
// up first, then clips are moved to their last frames, then labels are checked, and at the end the
// movie runs on and its messages are read.
TEST(TycoonPopupsMovie, HoldsEveryPathThePopupsName)
{
    kitmovie::KitMovie movie("tycoon_popups.swf");
    // Stops here because every check below searches this movie; going on would bury the one real
    // cause under a failure for each path.
    ASSERT_TRUE(movie.loaded);
    for (const char* clip : kClips) {
        // An EXPECT, so that one run lists every missing clip. The path is streamed because all
        // rows fail on this same line.
        EXPECT_TRUE(movie.Find(clip).isValid()) << clip;
    }
    for (const auto& text : kTexts) {
        // Text and shadow are checked apart, so a failure tells which half of the pair is missing.
        EXPECT_TRUE(movie.Find(text.text).isValid()) << text.text;
        EXPECT_TRUE(movie.Find(text.shadow).isValid()) << text.shadow;
    }
    // The collection bar runs from frame 0 (full) to 99 (empty); the
    // currencies and backgrounds have a coin and a cash frame.
    const struct {
        const char* clip;
        // A count, not an index: the last frame is one less, so 100 stands for frames 0 to 99.
        int frames;
    } counts[] = {
        {"edit.mc_anim.mc_collect_info.mc_bar", 100}, {"unlock.anim.btn_yes.mc_enable.mc_currency", 2},
        {"unlock.anim.btn_yes.mc_enable.bkg", 2},     {"upgrade.mc_anim.btn_upgrade_buy.mc_enable.mc_currency", 2},
        {"sell_confirm.anim.btn_ok.mc_currency", 2},
    };
    for (const auto& count : counts) {
        swfcore::CharacterHandle clip = movie.Find(count.clip);
        // Unlike the lookups above, this one ends the test, since the handle is used right below.
        // The path is also in kClips, so a missing clip has already been reported there.
        ASSERT_TRUE(clip.isValid()) << count.clip;
        // Going to the last frame and reading the position back tests the length: the bar's 100
        // gives frame 99, a two-frame clip's 2 gives frame 1. This shows that a clip has at least
        // that many frames; a longer one passes too.
        clip.gotoAndStop(count.frames - 1);
        EXPECT_EQ(clip.getCurrentFrame(), count.frames - 1) << count.clip;
    }
    for (const auto& panel : kLabels) {
        swfcore::CharacterHandle clip = movie.Find(panel.clip);
        ASSERT_TRUE(clip.isValid()) << panel.clip;
        for (const char* label : panel.labels) {
            // Frame 0 counts as found, because a label may sit on the first frame; only a negative
            // result means that the label is absent.
            EXPECT_GE(clip.getFrameByLabel(label), 0) << panel.clip << " " << label;
        }
    }
    // Run after the clips were moved, so that messages caused by those jumps are caught as well as
    // those from loading.
    movie.Frames(3);
    // Compared with an empty string rather than tested for emptiness, so that a failure prints the
    // messages themselves.
    EXPECT_EQ(movie.host.messages, "");
}

}  // namespace tycoonpopupsmovietest
