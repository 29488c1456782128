// The settings popup over a screen, on the kit's "settings.swf" played
// headless: its page tree, help lists, credits, sliders and switches, the
// language buttons over string tables the test writes, and its two ways of
// closing.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Setting.h"
#include "Game/States/GS_StateBase.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MkdataLists.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ResultsNatives.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/io/Fs.h"

namespace settingstatetest {

using ZKLegacy::System::gxStateStack;

// Taken from the state itself, so the tests look into the same movie that the popup drives.
constexpr const char* kMovie = GS_Setting::kMovie;

// The keys every table holds; the texts differ by language. The credits
// have 40 lines, "C0" to "C39".
struct Strings {
    // Serves as the source file's name, as the tag at the end of many texts and as the language
    // code the game reports.
    const char* code;
    const char* optionsTitle;
    const char* settingsTitle;
    const char* sound;
    const char* language;
};
// Just these three languages get a table. The language test relies on "DE" having none.
constexpr Strings kTables[] = {
    {"EN", "Options", "Settings", "Sound", "Language"},
    {"FR", "Options FR", "Réglages", "Son", "Langue"},
    {"RU", "Опции", "Настройки", "Звук", "Язык"},
};

// Builds the text source of one table, a key, a tab and a text per line. Titles come from the
// language's own entry; most other texts carry the code as a tag, such as "Help EN", so a test can
// tell which table a text came from. The help rows and credits read the same in every language.
std::string TableSource(const Strings& table)
{
    std::string credits;
    for (int line = 0; line < 40; ++line) {
        // The separator is a backslash followed by the letter n, not a line break, because a real
        // break would end the table entry after "C0".
        credits += (line == 0 ? "" : "\\n") + std::string("C") + std::to_string(line);
    }
    const std::string tag = std::string(" ") + table.code;
    std::string source;
    source += std::string("MENU_HUD.OPT_Title.text\t") + table.optionsTitle + "\n";
    source += "MENU_HUD.OPT_Select1.text\tDeveloper" + tag + "\n";
    source += std::string("MENU_HUD.OPT_Select2.text\t") + table.settingsTitle + "\n";
    source += "MENU_HUD.OPT_Select3.text\tHelp" + tag + "\n";
    source += "MENU_HUD.OPT_Select4.text\tCredits" + tag + "\n";
    source += std::string("MENU_HUD.SET_Select1.text\t") + table.sound + "\n";
    source += "MENU_HUD.SET_Select2.text\tNotifications" + tag + "\n";
    source += std::string("MENU_HUD.SET_Select3.text\t") + table.language + "\n";
    source += "MENU_HUD.SET_Select4.text\tConnections" + tag + "\n";
    for (int n = 1; n <= 3; ++n) {
        const std::string number = std::to_string(n);
        source += "MENU_HUD.HELP_Select" + number + ".text\tHelp list " + number + tag + "\n";
        source += "MENU_HUD.Notify_Select" + number + ".text\tNotify " + number + tag + "\n";
        source += "MENU_HUD.Connect_Select" + number + ".text\tConnect " + number + tag + "\n";
    }
    // Every list gets four titles and texts, although the social help page shows one row. Its row
    // count therefore cannot come from the number of texts found.
    for (const char* list : {"BasicHelp", "SocialHelp", "ResHelp"}) {
        for (int n = 1; n <= 4; ++n) {
            const std::string key = std::string("MENU_HUD.") + list;
            const std::string number = std::to_string(n);
            source += key + "_Title_" + number + ".text\t" + list + " title " + number + "\n";
            source += key + "_Desc_" + number + ".text\t" + list + " text " + number + "\n";
        }
    }
    source += "MAINMENU.Credits.text\t" + credits + "\n";
    return source;
}

// A screen under the popup.
class Screen : public GS_StateBase {};

class SettingStateTest : public TownDataTest {
protected:
    // Prepares string tables, movies and scene in that order on top of the base fixture. The popup
    // needs the three of them when it opens.
    void SetUp() override
    {
        TownDataTest::SetUp();
        // The game's table in three languages, read as the game reads it.
        m_folder.MakeDir("sources");
        for (const Strings& table : kTables) {
            const std::string source = std::string("sources/") + table.code + ".txt";
            m_folder.Write(source, TableSource(table));
            // Each run adds one language to the same "strings" folder, which is then mounted as a
            // whole. The quotes keep paths with spaces in one piece.
            RunMkdata("strings '" + (m_folder / source) + "' '" + (m_folder / "strings") + "'");
        }
        // Drops a string manager left from before, so the language set up below is read from the
        // tables just written. The archive has to be mounted and the file system handed over
        // before InitLanguage looks for them.
        MenuStringManager::DestroyInstance();
        m_files->addFolderFileArchive((m_folder / "strings").c_str());
        MenuStringManager::SetFileSystem(m_files.get());
        m_game.InitLanguage();

        // The status bar's movie is hosted next to the popup's because the tests also check which
        // of the two receives input.
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{kMovie, PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        // Gives the scene an active camera before the popup opens, which the closing test expects
        // to get back.
        m_camera = new tessel::scene::CCameraSceneNode();
        m_scene->setActiveCamera(m_camera.get());
        m_game.SetSceneManager(m_scene.get());
    }
    // Takes things down against the order of use: the states go while their movies still exist,
    // and the game lets go of the scene manager before the scene is emptied.
    void TearDown() override
    {
        Stack()->Clear();
        // Clearing the stack leaves its states for later deletion; this carries it out before the
        // movies are released.
        Stack()->DeleteDeferred();
        m_game.SetSceneManager(nullptr);
        m_scene->setActiveCamera(nullptr);
        m_movies.reset();
        MenuStringManager::DestroyInstance();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static swfcore::CharacterHandle Clip(const char* path) { return Flash()->GetCharacterHandle(kMovie, path); }
    static std::string Text(const char* path) { return kitmovie::HostedMovies::Member(kMovie, path, "text"); }
    static int Frame(const char* path) { return kitmovie::HostedMovies::Frame(kMovie, path); }
    static bool Visible(const char* path) { return Flash()->IsVisible(kMovie, path); }
    // How often the glyph tables started over.
    static int32_t GlyphResets()
    {
        // Without a context or a glyph provider the answer is -1. Tests compare two readings, so
        // the difference is what counts, not the number itself.
        swfcore::LibraryContext* context = swfcore::get_library_context();
        return context != nullptr && context->getGlyphProvider() != nullptr
                   ? context->getGlyphProvider()->getResetCount()
                   : -1;
    }
    // Looks a clip up relative to a list row. An invalid row gives an invalid handle instead of a
    // lookup through it.
    static swfcore::CharacterHandle Child(swfcore::CharacterHandle row, const char* path)
    {
        return row.isValid() ? row.getRenderFX()->findCharacterHandle(path, row) : swfcore::CharacterHandle();
    }
    static std::string ChildText(swfcore::CharacterHandle row, const char* path)
    {
        swfcore::ASValue value;
        Child(row, path).getMember(value, swfcore::String("text"));
        // The conversion may place its text in this scratch string, so it has to live until the
        // result has been copied into the returned std::string.
        swfcore::String scratch;
        return value.toString(scratch).c_str();
    }

    // The clip's event of `type`, as the movie raises it.
    static void Fire(const char* path, const char* type)
    {
        swfcore::CharacterHandle clip = Clip(path);
        // A failed assertion leaves this helper alone; the calling test carries on.
        ASSERT_TRUE(clip.isValid()) << path;
        swfcore::Character* character = clip.getCharacter();
        swfcore::StrongRef<swfcore::ASEvent> event =
            swfcore::Character::fetchEvent(character->getPlayer(), type, false);
        // The event goes straight to the clip, with no pointer position or visibility involved.
        // Tests can therefore tap a hidden button and see what the state itself makes of it.
        character->dispatchEvent(event.get());
    }
    static void Tap(const char* path) { Fire(path, "tap"); }
    // A control whose "value" became `value`.
    static void Change(const char* path, const swfcore::ASValue& value)
    {
        // The value is stored before the event is raised, so whoever handles the change finds the
        // new value on the control.
        Clip(path).setMember(swfcore::String("value"), value);
        Fire(path, "change");
    }

    // A fresh stack: a screen, and the popup pushed over it as the town's
    // menu does.
    GS_Setting* Open()
    {
        // Emptying the stack first lets a test open the popup many times, once per table row,
        // without states piling up.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_below = new Screen();
        Stack()->PushState(m_below);
        // The screen has to be in place before the popup is pushed over it, hence one update after
        // each push.
        Stack()->Update(16);
        auto* settings = new GS_Setting();
        StateUtils::PushOverCurrent(settings);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), settings);
        return settings;
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Declared before the file system that takes its address in the next initializer: members are
    // built in this order and destroyed in reverse.
    zkf::Fs m_fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_files = new tessel::io::CFileSystem(&m_fs);
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
    // Owned by the stack.
    Screen* m_below = nullptr;
};

// Buttons count from 1 on each page. On the options page the second leads to the settings and the
// third to the help page.
constexpr const char* kOptions2 = "mc_setting.anim.options.trans.btn_2";
constexpr const char* kOptions3 = "mc_setting.anim.options.trans.btn_3";
// The settings page's four buttons lead to sound, notifications, languages and connections, in
// this order.
constexpr const char* kSettings1 = "mc_setting.anim.settings.trans.btn_1";
constexpr const char* kSettings2 = "mc_setting.anim.settings.trans.btn_2";
constexpr const char* kSettings3 = "mc_setting.anim.settings.trans.btn_3";
constexpr const char* kSettings4 = "mc_setting.anim.settings.trans.btn_4";
constexpr const char* kHelp1 = "mc_setting.anim.help.trans.btn_1";
constexpr const char* kHelp3 = "mc_setting.anim.help.trans.btn_3";
// The back button lies beside the pages, not inside one of them, so the same clip serves every
// page that can go back.
constexpr const char* kBack = "mc_setting.anim.btn_back";

// The popup opens on the options page with the profile's switches and
// volumes, its texts, the flags' pictures and the popup sound.
TEST_F(SettingStateTest, OpensOnTheOptionsPageFromTheProfile)
{
    // The profile is filled before the popup opens, since the controls take their state at
    // opening. Slots count from 0 and clips from 1: slot 2 shows on Switch3 below.
    Profile()->SetNotificationSwitch(2, 0);
    Profile()->SetConnectionToggle(0, 0);
    Profile()->SetEffectsVolume(37);
    Profile()->SetMusicVolume(80);
    TownTraceCatcher trace;
    GS_Setting* settings = Open();
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_popup"), 1);
    EXPECT_EQ(settings->GetPage(), GS_Setting::kPageOptions);
    EXPECT_TRUE(Visible("mc_setting"));
    EXPECT_TRUE(Visible("mc_fade"));
    EXPECT_TRUE(Visible("mc_setting.anim.options"));
    EXPECT_FALSE(Visible(kBack));
    // Every other page clip has to be hidden at the start, since the pages share one parent clip.
    for (const char* page : {"settings", "lang", "notify", "connect", "help", "basichelp", "sound"}) {
        EXPECT_FALSE(Visible((std::string("mc_setting.anim.") + page).c_str())) << page;
    }
    EXPECT_EQ(Text("mc_setting.anim.options.trans.title.tf_text"), "Options");
    EXPECT_EQ(Text("mc_setting.anim.options.trans.title.tf_shadow"), "Options");
    EXPECT_EQ(Text("mc_setting.anim.options.trans.btn_3.option.tf_text"), "Help EN");
    EXPECT_EQ(Frame("mc_setting.anim.options.trans.btn_4.option.icon"), 3);
    EXPECT_EQ(Frame("mc_setting.anim.notify.trans.Switch3.bg.state"), 0);
    // Slot 0 was not touched, so Switch1 shows the on frame next to the switched-off Switch3.
    EXPECT_EQ(Frame("mc_setting.anim.notify.trans.Switch1.bg.state"), 1);
    EXPECT_EQ(Frame("mc_setting.anim.connect.trans.Toggle1.bg.state"), 0);
    // A slider's slot has a frame per percent, so the volume 37 stops it at frame 37, while the
    // slider's own value is the fraction 0.37.
    EXPECT_EQ(Frame("mc_setting.anim.sound.trans.FXSlider.slot"), 37);
    EXPECT_EQ(Frame("mc_setting.anim.sound.trans.MusicSlider.slot"), 80);
    swfcore::ASValue effects;
    Clip("mc_setting.anim.sound.trans.FXSlider").getMember(effects, swfcore::String("value"));
    EXPECT_DOUBLE_EQ(effects.toNumber(), 0.37);
    // Each flag button shows the picture with its own number.
    EXPECT_EQ(Frame("mc_setting.anim.lang.trans.btn_Flag_07.flag"), 7);
    EXPECT_EQ(Frame("mc_setting.anim.lang.trans.btn_Flag_11.flag"), 11);
    // The movie hears the player, the status bar does not.
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
    EXPECT_FALSE(Flash()->GetMovie(PlayerHUD::kMovie)->IsInputActive());
}

// Sequences of buttons and the page, title and back button they leave.
TEST_F(SettingStateTest, ButtonsWalkThePageTree)
{
    struct Case {
        std::vector<const char*> taps;
        // Page numbers as the state reports them: 0 options, 1 settings, 2 help, 3 to 5 the help
        // lists, 6 languages, 7 notifications, 8 connections, 9 sound.
        int32_t page;
        const char* title;  // the title field of the page
        const char* text;
        bool back;
    };
    const char* settingsTitle = "mc_setting.anim.settings.trans.title.tf_text";
    // The last row taps the options page's fourth button while the help page is open. It does not
    // roll the credits as it would on the options page, so a button's effect depends on the open
    // page and not on the clip alone.
    const Case cases[] = {
        {{}, 0, "mc_setting.anim.options.trans.title.tf_text", "Options", false},
        {{kOptions2}, 1, settingsTitle, "Settings", true},
        {{kOptions2, kSettings1}, 9, "mc_setting.anim.sound.trans.title.tf_text", "Sound", true},
        {{kOptions2, kSettings2}, 7, "mc_setting.anim.notify.trans.title.tf_shadow", "Notifications EN", true},
        {{kOptions2, kSettings3}, 6, "mc_setting.anim.lang.trans.title.tf_text", "Language", true},
        {{kOptions2, kSettings4}, 8, "mc_setting.anim.connect.trans.title.tf_text", "Connections EN", true},
        // Back from the sound page keeps the back button; from the
        // settings page it hides it.
        {{kOptions2, kSettings1, kBack}, 1, settingsTitle, "Settings", true},
        {{kOptions2, kSettings1, kBack, kBack}, 0, "mc_setting.anim.options.trans.title.tf_text", "Options", false},
        {{kOptions2, kBack}, 0, "mc_setting.anim.options.trans.title.tf_text", "Options", false},
        {{kOptions3}, 2, "mc_setting.anim.help.trans.title.tf_text", "Help EN", true},
        {{kOptions3, kHelp1}, 3, "mc_setting.anim.basichelp.trans.title.tf_text", "Help list 1 EN", true},
        {{kOptions3, kHelp3, kBack}, 2, "mc_setting.anim.help.trans.title.tf_text", "Help EN", true},
        {{kOptions3, kBack}, 0, "mc_setting.anim.options.trans.title.tf_text", "Options", false},
        // The options page has no back: nothing happens.
        {{kBack}, 0, "mc_setting.anim.options.trans.title.tf_text", "Options", false},
        // The help page's fourth button does nothing.
        {{kOptions3, "mc_setting.anim.options.trans.btn_4"},
         2,
         "mc_setting.anim.help.trans.title.tf_text",
         "Help EN",
         true},
    };
    for (const Case& c : cases) {
        // Joins the tapped paths into a label, so a failure names the sequence that led to it. The
        // row without taps has an empty label.
        std::string name;
        for (const char* tap : c.taps) {
            name += std::string(" ") + tap;
        }
        SCOPED_TRACE(name);
        // Every sequence starts from a fresh popup on the options page, so the rows do not depend
        // on each other.
        GS_Setting* settings = Open();
        for (const char* tap : c.taps) {
            Tap(tap);
        }
        EXPECT_EQ(settings->GetPage(), c.page);
        EXPECT_EQ(Text(c.title), c.text);
        EXPECT_EQ(Visible(kBack), c.back);
        // Walking the pages, even with a back tap on the options page, must not close the popup.
        EXPECT_EQ(Stack()->GetCurrentState(), settings);
    }
}

// The pages' option texts and hidden icons.
TEST_F(SettingStateTest, PagesWriteTheirOptions)
{
    struct Case {
        std::vector<const char*> taps;
        const char* clip;
        const char* text;
    };
    const Case cases[] = {
        {{kOptions2}, "mc_setting.anim.settings.trans.btn_4.option.tf_text", "Connections EN"},
        {{kOptions3}, "mc_setting.anim.help.trans.btn_2.option.tf_text", "Help list 2 EN"},
        {{kOptions2, kSettings2}, "mc_setting.anim.notify.trans.optlbl3.tf_shadow", "Notify 3 EN"},
        {{kOptions2, kSettings4}, "mc_setting.anim.connect.trans.optlbl1.tf_text", "Connect 1 EN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        Open();
        for (const char* tap : c.taps) {
            Tap(tap);
        }
        EXPECT_EQ(Text(c.clip), c.text);
    }
    // A fresh popup, because the last case above ended on the connections page.
    Open();
    Tap(kOptions2);
    EXPECT_FALSE(Visible("mc_setting.anim.settings.trans.btn_2.option.icon"));
}

// Each help button opens its list: its row count, texts and icons.
TEST_F(SettingStateTest, HelpButtonsOpenTheirLists)
{
    struct Case {
        const char* button;
        int32_t page;
        int32_t rows;
        const char* keys;
        // The three lists share one run of icon frames: basic help uses 0 to 3, social help 4, and
        // the last list 5 to 8.
        int32_t firstIcon;
    };
    const Case cases[] = {
        {kHelp1, 3, 4, "BasicHelp", 0},
        {"mc_setting.anim.help.trans.btn_2", 4, 1, "SocialHelp", 4},
        {kHelp3, 5, 4, "ResHelp", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        GS_Setting* settings = Open();
        Tap(kOptions3);
        Tap(c.button);
        EXPECT_EQ(settings->GetPage(), c.page);
        // The three help lists reuse this one page clip, so the page number is what tells them
        // apart.
        EXPECT_TRUE(Visible("mc_setting.anim.basichelp"));
        swfcore::CharacterHandle list = Clip("mc_setting.anim.basichelp.trans.mc_list");
        EXPECT_EQ(kitmovie::HostedMovies::Member(kMovie, "mc_setting.anim.basichelp.trans.mc_list", "dataLength"),
                  std::to_string(c.rows));
        for (int32_t i = 0; i < c.rows; ++i) {
            swfcore::CharacterHandle row = ListProtocol::GetItemByDataIndex(list, i);
            ASSERT_TRUE(row.isValid()) << i;
            // Text keys count from 1 and rows from 0: row 2 of the last list reads "ResHelp title
            // 3" and shows icon 5 + 2 = 7.
            const std::string number = std::to_string(i + 1);
            EXPECT_EQ(ChildText(row, "tf_title"), std::string(c.keys) + " title " + number);
            EXPECT_EQ(ChildText(row, "tf_desc"), std::string(c.keys) + " text " + number);
            EXPECT_EQ(Child(row, "icon").getCurrentFrame(), i + c.firstIcon);
        }
        // Rows without data are hidden.
        swfcore::CharacterHandle beyond = ListProtocol::GetItemByDataIndex(list, c.rows);
        EXPECT_TRUE(!beyond.isValid() || !beyond.isVisible());
    }
}

// A slider's value goes to its slot, the sound manager and the profile,
// which is written at once; values outside 0 to 1 are held to it, and a
// value that is no number changes nothing.
TEST_F(SettingStateTest, SlidersSetTheVolumes)
{
    struct Case {
        const char* slider;
        swfcore::ASValue value;
        // The volume expected afterwards. For the two values that are not numbers it is the 70 set
        // before opening.
        int32_t percent;
        // The expected call to the sound manager, or null where no call and no save may follow.
        const char* trace;
    };
    // Values are held to 0 to 1 before they become percent, so 1.5 gives 100 and -0.25 gives 0.
    // 0.29 times 100 is slightly less than 29 in floating point, and cutting off the fraction
    // would store 28; the case expects 29.
    const Case cases[] = {
        {"FXSlider", swfcore::ASValue(0.37), 37, "AuloSoundManager::SetSfxVolume 0.37 0"},
        {"MusicSlider", swfcore::ASValue(0.37), 37, "AuloSoundManager::SetMusicVolume 0.37 0"},
        // A hundredfold a hair below 29 in binary.
        {"FXSlider", swfcore::ASValue(0.29), 29, "AuloSoundManager::SetSfxVolume 0.29 0"},
        {"MusicSlider", swfcore::ASValue(1.5), 100, "AuloSoundManager::SetMusicVolume 1.00 0"},
        {"FXSlider", swfcore::ASValue(-0.25), 0, "AuloSoundManager::SetSfxVolume 0.00 0"},
        {"MusicSlider", swfcore::ASValue(std::nan("")), 70, nullptr},
        {"FXSlider", swfcore::ASValue("loud"), 70, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + std::to_string(c.percent));
        // Both volumes start at 70, a value no accepted case produces, and are set before opening
        // so that the slots show 70 too.
        Profile()->SetEffectsVolume(70);
        Profile()->SetMusicVolume(70);
        Open();
        Tap(kOptions2);
        Tap(kSettings1);
        // Counted after the popup is open and the sound page is reached, so that just the slider's
        // own save is measured.
        const int32_t saves = Profile()->GetSaveRequestCount();
        // Starts this late so that sound calls made while opening do not count as the slider's.
        TownTraceCatcher trace;
        const std::string path = std::string("mc_setting.anim.sound.trans.") + c.slider;
        Change(path.c_str(), c.value);
        const bool music = std::string(c.slider) == "MusicSlider";
        EXPECT_EQ(music ? Profile()->GetMusicVolume() : Profile()->GetEffectsVolume(), c.percent);
        EXPECT_EQ(Frame((path + ".slot").c_str()), c.percent);
        if (c.trace != nullptr) {
            EXPECT_TRUE(trace.Saw(c.trace));
            EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + 1);
            // The save cleared the profile's changed mark, so the volume is not waiting for a
            // later write.
            EXPECT_FALSE(Profile()->IsChanged());
        } else {
            EXPECT_TRUE(trace.Starting("AuloSoundManager::Set").empty());
            EXPECT_EQ(Profile()->GetSaveRequestCount(), saves);
        }
    }
}

// A switch's value stops its knob there and goes into its profile slot.
TEST_F(SettingStateTest, SwitchesStoreTheirValue)
{
    struct Case {
        const char* control;
        swfcore::ASValue value;
        // Chooses both the page to open and the profile array to check: notifications when true,
        // connections when false.
        bool notification;
        // Counts from 0, so Switch4 belongs to slot 3.
        int32_t slot;
        int32_t stored;
    };
    const Case cases[] = {
        {"mc_setting.anim.notify.trans.Switch1", swfcore::ASValue(0.0), true, 0, 0},
        {"mc_setting.anim.notify.trans.Switch4", swfcore::ASValue(0.0), true, 3, 0},
        {"mc_setting.anim.connect.trans.Toggle2", swfcore::ASValue(0.0), false, 1, 0},
        {"mc_setting.anim.connect.trans.Toggle3", swfcore::ASValue(0.0), false, 2, 0},
        // Neither a fraction nor a text is a switch's value.
        {"mc_setting.anim.notify.trans.Switch2", swfcore::ASValue(0.5), true, 1, 1},
        {"mc_setting.anim.connect.trans.Toggle1", swfcore::ASValue("off"), false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Both arrays start at 1 in this slot. A stored 0 then has to come from the control, and a
        // 1 after a refused value shows that nothing was written.
        Profile()->SetNotificationSwitch(c.slot, 1);
        Profile()->SetConnectionToggle(c.slot, 1);
        Open();
        Tap(kOptions2);
        Tap(c.notification ? kSettings2 : kSettings4);
        Change(c.control, c.value);
        EXPECT_EQ(c.notification ? Profile()->GetNotificationSwitch(c.slot) : Profile()->GetConnectionToggle(c.slot),
                  c.stored);
        // The knob's frame equals the stored value, so a refused value leaves it at 1 as well.
        EXPECT_EQ(Frame((std::string(c.control) + ".bg.state").c_str()), c.stored);
    }
}

// What the sliders and switches stored is what the profile's file reads
// back.
TEST_F(SettingStateTest, TheSavedProfileKeepsVolumesAndSwitches)
{
    Open();
    Tap(kOptions2);
    Tap(kSettings1);
    Change("mc_setting.anim.sound.trans.FXSlider", swfcore::ASValue(0.37));
    Change("mc_setting.anim.sound.trans.MusicSlider", swfcore::ASValue(0.64));
    // Back leads from the sound page to the settings page, where the notifications button is the
    // next step.
    Tap(kBack);
    Tap(kSettings2);
    Change("mc_setting.anim.notify.trans.Switch3", swfcore::ASValue(0.0));
    Tap(kBack);
    Tap(kSettings4);
    Change("mc_setting.anim.connect.trans.Toggle2", swfcore::ASValue(0.0));
    // Nothing may be left unsaved here, or the file would lack the last change.
    ASSERT_FALSE(Profile()->IsChanged());

    // A second profile object read from disk, so the values below come from the file and not from
    // the memory of the live profile.
    UserData readBack;
    readBack.LoadFromDisk();
    EXPECT_EQ(readBack.GetEffectsVolume(), 37);
    EXPECT_EQ(readBack.GetMusicVolume(), 64);
    EXPECT_EQ(readBack.GetNotificationSwitch(2), 0);
    // A slot nobody switched reads back as 1, which shows that the neighbouring change stayed in
    // its own slot.
    EXPECT_EQ(readBack.GetNotificationSwitch(0), 1);
    EXPECT_EQ(readBack.GetConnectionToggle(1), 0);
    EXPECT_EQ(readBack.GetConnectionToggle(2), 1);
}

TEST_F(SettingStateTest, EveryFourthCreditsLineCarriesAPicture)
{
    struct Case {
        int32_t line;
        int32_t picture;
    };
    const Case cases[] = {{0, 0}, {2, 0}, {3, 1}, {7, 2}, {11, 3}, {27, 7}, {31, 1}, {35, 2}, {-1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GS_Setting::CreditsPicture(c.line), c.picture) << c.line;
    }
}

// Options button 4 rolls the credits in place of the pages; the rows that
// come in as they roll get their pictures too; their cancel button brings
// the pages back.
TEST_F(SettingStateTest, TheCreditsRollWithTheirPictures)
{
    GS_Setting* settings = Open();
    Tap("mc_setting.anim.options.trans.btn_4");
    EXPECT_TRUE(settings->AreCreditsShown());
    EXPECT_FALSE(Visible("mc_setting"));
    EXPECT_TRUE(Visible("mc_credits"));
    swfcore::CharacterHandle list = Clip("mc_credits.creditlist");
    for (int32_t line : {0, 3, 6, 7}) {
        swfcore::CharacterHandle row = ListProtocol::GetItemByDataIndex(list, line);
        ASSERT_TRUE(row.isValid()) << line;
        EXPECT_EQ(ChildText(row, "tf_text"), "C" + std::to_string(line));
        EXPECT_EQ(Child(row, "icon").getCurrentFrame(), GS_Setting::CreditsPicture(line)) << line;
    }
    // The roll moves a line a second; line 31 comes in well within a
    // minute of frames.
    for (int32_t line : {11, 31}) {
        swfcore::CharacterHandle row;
        // At most 1800 steps of 33 ms, about 59 seconds of movie time for each of the two lines.
        // The loop ends as soon as the row exists.
        for (int frame = 0; frame < 1800 && !row.isValid(); ++frame) {
            Flash()->Update(33);
            // Asked again after every step, since the list gives a handle for this line only once
            // it has rolled in.
            row = ListProtocol::GetItemByDataIndex(list, line);
        }
        ASSERT_TRUE(row.isValid()) << line;
        EXPECT_EQ(ChildText(row, "tf_text"), "C" + std::to_string(line));
        EXPECT_EQ(Child(row, "icon").getCurrentFrame(), line == 11 ? 3 : 1) << line;
    }
    Tap("mc_credits.btn_cancel");
    EXPECT_FALSE(settings->AreCreditsShown());
    EXPECT_TRUE(Visible("mc_setting"));
    EXPECT_FALSE(Visible("mc_credits"));
    EXPECT_EQ(settings->GetPage(), GS_Setting::kPageOptions);
}

// The language buttons in turn: a new language reloads the tables and
// rewrites the settings page, a language with glyphs of its own (before or
// after) empties the glyph caches, and every text field keeps its text; the
// current language or one the tables do not know keeps everything, and a
// language without a table of its own keeps the texts it had.
TEST_F(SettingStateTest, LanguageButtonsSwitchTheTables)
{
    struct Case {
        // The two digits at the end of the flag button's name.
        const char* flag;
        // The language in force after the tap, which is the earlier one when the choice is
        // refused.
        const char* language;
        bool reset;
        // 1 means the tap led back to the settings page. 6 means the chosen language was already
        // current and the language page stayed open.
        int32_t page;
        const char* settingsTitle;
    };
    // The rows form one chain in a single popup, and each starts in the language the row before it
    // left. Reordering them changes which taps are repeats and which cause a glyph reset.
    const Case cases[] = {
        {"09", "RU", true, 1, "Настройки"},
        // Back from "RU": its glyphs go too.
        {"01", "FR", true, 1, "Réglages"},
        {"01", "FR", false, 6, "Réglages"},
        {"10", "FR", false, 1, "Réglages"},
        {"09", "RU", true, 1, "Настройки"},
        {"11", "RU", false, 1, "Настройки"},
        {"00", "EN", true, 1, "Settings"},
        // No table of its own: the English texts stay, without a reset.
        {"02", "DE", false, 1, "Settings"},
    };
    ASSERT_EQ(MenuStringManager::GetLanguage(), "EN");
    GS_Setting* settings = Open();
    Tap(kOptions2);
    // A text on the options page, which a language change does not rewrite. Whatever is put there
    // should survive, even when the glyph caches are emptied.
    const char* marker = "mc_setting.anim.options.trans.title.tf_text";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " " + c.language);
        Tap(kSettings3);
        ASSERT_EQ(settings->GetPage(), GS_Setting::kPageLanguage);
        Flash()->SetText(kMovie, marker, "MARK");
        // Read just before the tap, so the difference below belongs to this language change alone.
        const int32_t resets = GlyphResets();
        Tap((std::string("mc_setting.anim.lang.trans.btn_Flag_") + c.flag).c_str());
        EXPECT_EQ(MenuStringManager::GetLanguage(), c.language);
        EXPECT_EQ(GlyphResets() - resets, c.reset ? 1 : 0);
        EXPECT_EQ(Text(marker), "MARK");
        EXPECT_EQ(settings->GetPage(), c.page);
        EXPECT_EQ(Text("mc_setting.anim.settings.trans.title.tf_text"), c.settingsTitle);
        // With "DE" the language code changes but the button still reads "Sound", because the
        // texts loaded before stay in use.
        EXPECT_EQ(Text("mc_setting.anim.settings.trans.btn_1.option.tf_text"),
                  std::string(c.language) == "EN" || std::string(c.language) == "DE"
                      ? "Sound"
                      : (std::string(c.language) == "FR" ? "Son" : "Звук"));
        EXPECT_TRUE(Visible(kBack));
        // A repeated choice leaves the language page open. Going back makes the next row start
        // from the settings page like the others.
        if (settings->GetPage() == GS_Setting::kPageLanguage) {
            Tap(kBack);
        }
    }
}

TEST_F(SettingStateTest, AGlyphResetFollowsTheOldAndTheNewLanguage)
{
    struct Case {
        const char* code;
        const char* current;
        bool reset;
    };
    // In these rows one language out of RU, JA, KO, CN or AR on either side is enough for a reset.
    // FR, EN, TK and DE among themselves need none, and an empty current language counts as having
    // no glyphs of its own.
    const Case cases[] = {
        {"RU", "EN", true}, {"FR", "RU", true}, {"FR", "EN", false}, {"JA", "EN", true},
        {"EN", "KO", true}, {"CN", "", true},   {"TK", "DE", false}, {"AR", "RU", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GS_Setting::NeedsGlyphReset(c.code, c.current), c.reset) << c.code << " from " << c.current;
    }
}

// The cancel button plays the outro; at its end the movie's native hides
// the popup and the stack pops it, which gives the scene the camera it had.
TEST_F(SettingStateTest, TheOutroClosesThePopupAndGivesTheCameraBack)
{
    GS_Setting* settings = Open();
    // A different camera becomes active while the popup is open. Without it the scene would hold
    // the right camera all along and the final check could not fail.
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> other = new tessel::scene::CCameraSceneNode();
    m_scene->setActiveCamera(other.get());
    kitmovie::HostedMovies::TapClip(kMovie, "mc_setting.anim.btn_cancel");
    swfcore::CharacterHandle setting = Clip("mc_setting");
    // The tap has only moved the movie to its outro. Closing waits for the animation's end, so the
    // popup is not closing yet.
    EXPECT_GE(setting.getCurrentFrame(), setting.getFrameByLabel("outro"));
    EXPECT_FALSE(settings->IsClosing());
    // Up to 30 steps of 33 ms, about one second of movie time, stopping when the native has marked
    // the popup as closing.
    for (int frame = 0; frame < 30 && !settings->IsClosing(); ++frame) {
        Flash()->Update(33);
    }
    ASSERT_TRUE(settings->IsClosing());
    EXPECT_FALSE(Visible("mc_setting"));
    EXPECT_FALSE(Visible("mc_fade"));
    EXPECT_EQ(Stack()->GetCurrentState(), settings) << "popped at the next update";
    // Closing just marks the state; this update takes it off the stack and makes the screen below
    // current.
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), m_below);
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera.get());
    // With the popup gone the status bar receives input again.
    EXPECT_TRUE(Flash()->GetMovie(PlayerHUD::kMovie)->IsInputActive());
    // The cancel path must not open the developer overlay, which options button 1 does.
    EXPECT_FALSE(DataManager::GetInstance()->m_DebugMenuOpen);
}

// Options button 1 opens the developer overlay and closes the popup without
// the outro.
TEST_F(SettingStateTest, OptionsButtonOneOpensTheDebugOverlay)
{
    // The data manager is shared by the whole process, so the flag is cleared first to make sure
    // that the tap sets it.
    DataManager::GetInstance()->m_DebugMenuOpen = false;
    GS_Setting* settings = Open();
    swfcore::CharacterHandle setting = Clip("mc_setting");
    Tap("mc_setting.anim.options.trans.btn_1");
    EXPECT_TRUE(DataManager::GetInstance()->m_DebugMenuOpen);
    EXPECT_TRUE(settings->IsClosing());
    // The clip never reached the outro label: this way out closes at once, without playing any
    // frames.
    EXPECT_LT(setting.getCurrentFrame(), setting.getFrameByLabel("outro"));
    EXPECT_FALSE(Visible("mc_setting"));
    EXPECT_FALSE(Visible("mc_fade"));
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), m_below);
}

// The movie's native closes only a settings popup that is on top; under
// another screen the popup is hidden and deaf, and comes back as it was.
TEST_F(SettingStateTest, TheNativeLeavesAPopupUnderAnotherScreen)
{
    GS_Setting* settings = Open();
    // Handed to the stack as a plain pointer, like the screen that Open places under the popup.
    auto* over = new Screen();
    Stack()->PushState(over);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), over);
    // Calls the native directly, as the movie does at the end of its outro. The popup is not the
    // current state, so the call must have no effect on it.
    ASSERT_TRUE(resultsnatives::CallNative("NativeCloseSetting"));
    EXPECT_FALSE(settings->IsClosing());
    // Nor do its buttons act meanwhile.
    EXPECT_FALSE(Visible("mc_setting"));
    EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsInputActive());
    // The event reaches the button without passing through the movie's input, so staying on the
    // options page shows that the covered popup itself ignores its buttons.
    Tap(kOptions2);
    EXPECT_EQ(settings->GetPage(), GS_Setting::kPageOptions);
    Stack()->PopState();
    // Popping the covering screen takes effect with this update, which also shows the popup again
    // and gives its movie the input back.
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), settings);
    EXPECT_TRUE(Visible("mc_setting"));
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
}

}  // namespace settingstatetest
