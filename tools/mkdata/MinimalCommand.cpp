// mkdata minimal DIR [--data INPUTS]
// The sample data directory the game starts on, from the inputs kept beside
// the tool (tools/mkdata/data): the option files, every packed list, the
// starting layouts of the town, the tutorial, the five tracks and the grand
// prix with the box models of their templates (from the model kit), the
// font, small images drawn here, and the
// engine's own built-in effects ("DefaultEffects.bdae") and the Flash
// player's ("swfcore_effects.bdae") with their shaders,
// the sample sounds with their reverb bank, the track templates'
// catalogue with a sample track and its road (from mktrack, below
// "tracks/"), the ground plane (from the model kit), the
// vehicles' race car models (from the model kit) and the speed guide's
// arrow (from ImageMagick) with its shader, the interface movies (from
// their description, tools/ui/movies.json), the finish's confetti (from the
// model kit), the task icon's XP picture, the vehicles' faces and the
// town elements' pictures (from ImageMagick), the menus' high-detail
// vehicles with their effect, shadow plane and pictures (from the model kit
// and the engine's image writers), the builder's markers, replace effect,
// villagers and road selection (from the model kit) with the replace dust's
// normal map, and the game's string table in each language with a source
// under "strings/".
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/PackedRecordLayout.h"
#include "Mkdata.h"
#include "Modules/aulo/SoundArchiveName.h"
#include "UiMovies.h"
#include "bdae/DefaultEffects.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/ShadowProjection.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "tessel/io/CWriteFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"

namespace mkdata {

namespace {

// A DejaVu face from Debian's fonts-dejavu-extra stands in for the game's font.
constexpr const char* kFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
constexpr const char* kFontPackage = "fonts-dejavu-extra";
constexpr const char* kFontName = "Franklin Gothic Demi Italic.ttf";

struct Rgba {
    uint8_t r, g, b, a;
};

// A small drawn image: `paint` gives each pixel from its position in 0..1.
struct Picture {
    const char* name;
    uint32_t width;
    uint32_t height;
    std::function<Rgba(double x, double y)> paint;
};

// The font is the one input taken from the machine rather than from beside
// the tool, so when it is missing the message names the package to install.
Bytes ReadSystemFont()
{
    if (!std::ifstream(kFontSource, std::ios::binary)) {
        throw Failure(std::string("cannot open ") + kFontSource + " (Debian package " + kFontPackage +
                      "; scripts/install-deps.sh installs it)");
    }
    return ReadWholeFile(kFontSource);
}

uint8_t Channel(double value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Inside a disc around the centre: 1 in the middle, 0 outside, soft rim.
double Disc(double x, double y, double radius)
{
    const double distance = std::hypot(x - 0.5, y - 0.5);
    return std::clamp((radius - distance) * 16.0, 0.0, 1.0);
}

const Picture kPictures[] = {
    {"clouds.tga", 32, 32,
     [](double x, double y) {
         const double cloud = 0.5 + 0.25 * std::sin(x * 12.6) * std::cos(y * 9.4) + 0.25 * std::sin((x + y) * 25.1);
         return Rgba{Channel(0.6 + 0.4 * cloud), Channel(0.7 + 0.3 * cloud), 255, Channel(cloud)};
     }},
    {"_ENVIRONMENT_SHINE.tga", 16, 16,
     [](double x, double y) {
         const uint8_t shine = Channel(1.0 - std::hypot(x - 0.3, y - 0.3));
         return Rgba{shine, shine, shine, 255};
     }},
    {"envmap.tga", 32, 16,
     [](double, double y) {
         return Rgba{Channel(0.4 + 0.5 * y), Channel(0.6 + 0.3 * y), Channel(0.9 - 0.3 * y), 255};
     }},
    {"coinsTextIcon.png", 16, 16,
     [](double x, double y) {
         return Rgba{255, Channel(0.75 + 0.2 * (1.0 - y)), 40, Channel(Disc(x, y, 0.45))};
     }},
    {"XP-star.png", 16, 16,
     [](double x, double y) {
         // A four-pointed star: inside where |dx|·|dy| is small near the axes.
         const double dx = std::abs(x - 0.5), dy = std::abs(y - 0.5);
         const double inside = (dx + dy < 0.5 && dx * dy < 0.02) || dx + dy < 0.2 ? 1.0 : 0.0;
         return Rgba{90, 200, 255, Channel(inside)};
     }},
    {"darkstain.png", 16, 16,
     [](double x, double y) {
         return Rgba{0, 0, 0, Channel(0.6 * Disc(x, y, 0.48))};
     }},
    // The full-screen pictures of the loading and the dialogues, one flat
    // colour each so that a reader of the screen can tell them apart: the
    // licensor logo, the splash, the later loadings' picture and the
    // dialogues' background.
    {"morvit.png", 16, 16,
     [](double, double) {
         return Rgba{40, 60, 170, 255};
     }},
    {"splash.png", 16, 16,
     [](double, double) {
         return Rgba{235, 140, 30, 255};
     }},
    {"loading.png", 16, 16,
     [](double, double) {
         return Rgba{30, 150, 135, 255};
     }},
    {"dialog.png", 16, 16,
     [](double, double) {
         return Rgba{150, 90, 60, 255};
     }},
    // The builder's replace effect and its tilt-shift (the arrow is drawn
    // with the speed guide's). The glow's column: one pixel wide, white,
    // opaque at its middle and clear at both ends.
    {"blur_test_1px_vertical.png", 1, 32,
     [](double, double y) {
         return Rgba{255, 255, 255, Channel(1.0 - std::abs(2.0 * y - 1.0))};
     }},
    // Grey asphalt with a fine grain.
    {"New_Asphalt.tga", 32, 32,
     [](double x, double y) {
         const double grain = 0.5 + 0.5 * std::sin(x * 83.0) * std::cos(y * 71.0);
         const uint8_t grey = Channel(0.3 + 0.08 * grain);
         return Rgba{grey, grey, Channel(0.32 + 0.08 * grain), 255};
     }},
    {"white.tga", 16, 16,
     [](double, double) {
         return Rgba{255, 255, 255, 255};
     }},
    // The tilt-shift masks: the red channel is the blur asked for, none in a
    // band across the middle of the screen, full at its top and bottom; the
    // variable one also rises towards the sides.
    {"tiltshift_uniform.tga", 16, 64,
     [](double, double y) {
         const uint8_t blur = Channel((std::abs(2.0 * y - 1.0) - 0.25) / 0.6);
         return Rgba{blur, blur, blur, 255};
     }},
    // The carousel's badges over a vehicle: "new" (an orange banner) and
    // "locked" (a grey padlock), each opaque in its middle on a clear rim.
    {"new_badge.png", 64, 32,
     [](double x, double y) {
         const bool banner = x > 0.06 && x < 0.94 && y > 0.12 && y < 0.88;
         const bool stripe = y > 0.42 && y < 0.58 && x > 0.2 && x < 0.8;
         return banner ? (stripe ? Rgba{255, 250, 220, 255} : Rgba{245, 120, 20, 255}) : Rgba{0, 0, 0, 0};
     }},
    {"lock.png", 64, 32,
     [](double x, double y) {
         const bool body = x > 0.3 && x < 0.7 && y > 0.45 && y < 0.94;
         const double shackle = std::hypot((x - 0.5) * 2.0, (y - 0.45) * 1.0);
         const bool ring = y <= 0.45 && shackle > 0.22 && shackle < 0.36;
         return body || ring ? Rgba{110, 115, 125, 255} : Rgba{0, 0, 0, 0};
     }},
    // The replace dust's normal map, beside its puff ("Smoke.png", drawn
    // below): flat (128, 128, 255) over the middle, the normals leaning out
    // towards a rim so that the puff's edge catches the light.
    {"Smoke_N.png", 32, 32,
     [](double x, double y) {
         const double dx = x - 0.5, dy = y - 0.5;
         const double distance = std::hypot(dx, dy);
         const double lean = distance > 0.0 ? 0.7 * std::clamp((distance - 0.3) / 0.2, 0.0, 1.0) / distance : 0.0;
         // Green points up the picture, so down the rows it is the other way.
         const double nx = dx * lean, ny = -dy * lean;
         const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
         return Rgba{Channel(0.5 + 0.5 * nx), Channel(0.5 + 0.5 * ny), Channel(nz), 255};
     }},
    {"tiltshift_variable.tga", 64, 64,
     [](double x, double y) {
         const uint8_t blur = Channel((std::hypot((x - 0.5) * 1.2, (y - 0.5) * 2.0) - 0.3) / 0.6);
         return Rgba{blur, blur, blur, 255};
     }},
};

// The race car model of each vehicle the sample profile can drive, from the
// kit's one car description in the vehicle's own paint.
const struct {
    const char* file;
    const char* paint;
} kCarModels[] = {
    {"char_KORVALE_low.bdae", "paint=0.85,0.12,0.1"},
    {"char_HASK_low.bdae", "paint=0.1,0.35,0.85"},
    {"char_BRUNDT_low.bdae", "paint=0.15,0.6,0.2"},
    {"char_VITTORAN_low.bdae", "paint=0.55,0.2,0.7"},
    // The grand-prix challenger no profile drives.
    {"char_PELLO_low.bdae", "paint=0.95,0.75,0.1"},
};

// The same file is the vehicle's town traffic model: the race car with the
// traffic's special action beside the race's clips.
constexpr const char* kCarDescription = "char_traffic.json";

// The models of the race's stunts: the nodes a stunt carries the car and
// its shadow by, and each stunt piece with its clips, named after the
// piece's template.
const struct {
    const char* file;
    const char* description;
} kStuntModels[] = {
    {"track_anim_nodes.bdae", "track_anim_nodes.json"},
    {"TRK_STUNT.bdae", "stunt.json"},
    // The special loop's own animation, which the piece loads beside its
    // model ("<template>_anim.bdae", its clip "<template>_index").
    {"SRD_US_ST_LOOP_anim.bdae", "SRD_US_ST_LOOP_anim.json"},
};

// The ground the race is seen on, which the track loader puts under the
// map root with the track's road (written by mktrack beside the track).
constexpr const char* kGroundModel = "ground";

// The car's effects, each from its own description, named as the race opens
// them.
// The garage's catchphrase puff ("fx_vroosh") goes with them.
const char* const kEffectModels[] = {"tire_dust",    "TireStreak",  "Fx_Sparks", "fx_boost",
                                     "fx_srd_boost", "fx_confetti", "fx_vroosh"};

// The menus' high-detail vehicles ("<name>_high.bdae"), each from one of
// the kit's menu vehicle descriptions in its own paint, with its clips in
// "<name>_high_ani.bdae" (nodes and clips alone) unless it goes without.
// Only the hero keeps the clips' events (its garage catchphrase); the
// vehicles sharing its description go without them.
const struct {
    const char* name;
    const char* description;
    const char* paint;
    bool animated;
    bool events;
} kHighVehicles[] = {
    {"KORVALE", "menu_vehicle.json", "paint=0.85,0.12,0.1", true, true},
    {"BRUNDT", "menu_vehicle_brundt.json", "paint=0.15,0.6,0.2", true, false},
    {"HASK", "menu_vehicle.json", "paint=0.1,0.35,0.85", true, false},
    {"VITTORAN", "menu_vehicle.json", "paint=0.55,0.2,0.7", true, false},
    // A vehicle whose clips are missing: it stands still.
    {"PELLO", "menu_vehicle.json", "paint=0.95,0.75,0.1", false, false},
};

// The garage's room: the floor shown behind an owned vehicle, the same room
// darker behind a locked one, and a room without its platform, camera and
// lights that the garage must survive.
const struct {
    const char* file;
    const char* description;
    std::vector<const char*> colours;
} kGarageFloors[] = {
    {"garage_floor.bdae", "garage_floor.json", {}},
    {"garage_floor_noLight.bdae",
     "garage_floor.json",
     {"floor=0.2,0.18,0.15", "wall=0.1,0.11,0.14", "platform=0.32,0.32,0.34", "stripe=0.36,0.2,0.04"}},
    {"garage_floor_broken.bdae", "garage_floor_broken.json", {}},
};

// The flat square under the menu vehicles that their shadows are drawn
// with.
constexpr const char* kShadowPlaneModel = "vertex_shadowplane";

// The stars the town's decorations put out near the track, the sparkle
// each one carries, and the coins a building's collection throws out.
const char* const kPickUpModels[] = {"star", "fx_pickup", "coin"};

// The builder's models, each from its description of the same name: the
// replace effect's motions, landing dust and destruction burst, the markers
// (the coin over a building with coins, the padlock, the wrench, the empty
// slots' frames and the collection's coin burst), the route switch's
// road selection icon, and an expansion's road works: the hero's town car,
// the paving vehicle with its fumes and the rush and completed icon; and the
// grand-prix building the track builder's challengers stand on.
const char* const kBuilderModels[] = {"tycoon_replace_ani",
                                      "tycoon_replacedust_ps",
                                      "fx_Building_Special_Road_Destruction",
                                      "dummy",
                                      "lock",
                                      "wrench",
                                      "slot_us_Tacks",
                                      "slot_us_Building",
                                      "slot_us_Decorations",
                                      "fx_coinEffect",
                                      "FX_RoadSelection",
                                      "KORVALE_tycoon",
                                      "Tarla",
                                      "fx_tarla",
                                      "FX_RoadCompleted",
                                      "bdg_us_grandprix"};

// The maps' scenery, laid at a map's start piece: the town's, and the
// track's with its crowds' places; and the crowds, the second in other
// shirts, the third standing still (no clips).
const struct {
    const char* file;
    const char* description;
    const char* colour;
} kSceneryModels[] = {
    {"deco_bg_town.bdae", "deco_bg_town.json", nullptr},
    {"deco_bg_track.bdae", "deco_bg_track.json", nullptr},
    {"deco_us_crowd_ani.bdae", "deco_us_crowd_ani.json", nullptr},
    {"deco_us_crowd2_ani.bdae", "deco_us_crowd_ani.json", "shirt=0.2,0.4,0.9"},
    {"deco_us_crowd3_ani.bdae", "deco_us_crowd3_ani.json", nullptr},
};

// The town's villagers: one description in three liveries.
const struct {
    const char* file;
    std::vector<const char*> colours;
} kVillagers[] = {
    {"char_villager_01.bdae", {}},
    {"char_villager_02.bdae", {"shirt=0.2,0.45,0.9", "trousers=0.35,0.3,0.25"}},
    {"char_villager_03.bdae", {"shirt=0.3,0.7,0.3", "hair=0.85,0.7,0.35"}},
};

// The task icon's XP picture: a gold disc with "XP" on it, on a clear
// 64 x 64 square.
const char* const kXpDrawing[] = {"-size",
                                  "64x64",
                                  "xc:none",
                                  "-fill",
                                  "#f5b82e",
                                  "-stroke",
                                  "#7a4a00",
                                  "-strokewidth",
                                  "3",
                                  "-draw",
                                  "circle 32,32 32,4",
                                  "-fill",
                                  "#5a2d00",
                                  "-stroke",
                                  "none",
                                  "-draw",
                                  "polygon 14,20 20,20 25,29 30,20 36,20 28,32 36,44 30,44 25,35 20,44 14,44 22,32",
                                  "-draw",
                                  "rectangle 38,20 43,44",
                                  "-draw",
                                  "rectangle 38,20 50,25",
                                  "-draw",
                                  "rectangle 38,30 50,35",
                                  "-draw",
                                  "rectangle 46,20 51,35",
                                  "-define",
                                  "png:exclude-chunk=date,time"};

// The sample race's rival, the vehicle of the racing list's race, and its
// portrait on the results panel ("<rival>_VS.png"): a green shield with a
// dark rim on a clear 8 x 8 square, the size of every character's portrait
// (the dialogs and the challengers' panels show them at that size).
constexpr const char* kSampleRival = "KORVALE";
const char* const kVersusDrawing[] = {"-size",
                                      "8x8",
                                      "xc:none",
                                      "-fill",
                                      "#2e9a4a",
                                      "-stroke",
                                      "#123a1c",
                                      "-strokewidth",
                                      "1",
                                      "-draw",
                                      "polygon 1,1 6,1 6,4 3.5,6.5 1,4",
                                      "-define",
                                      "png:exclude-chunk=date,time"};

// The other vehicles' portraits ("<vehicle>_VS.png", shown on the vehicle
// collection's rows) are the rival's shield turned to a hue of their own;
// so are those of the characters the town's traffic and the track's
// challengers drive (every race car model), listed or not.
constexpr const char* kVersusSuffix = "_VS.png";
// The pictures of the town's elements ("<element>.png", shown when the
// player lacks the coins for one): a house on a clear 64 x 64 square, each
// element in a hue of its own.
const char* const kElementDrawing[] = {"-size",
                                       "64x64",
                                       "xc:none",
                                       "-fill",
                                       "#c8873a",
                                       "-stroke",
                                       "#4a2a08",
                                       "-strokewidth",
                                       "3",
                                       "-draw",
                                       "polygon 32,6 60,30 52,30 52,58 12,58 12,30 4,30",
                                       "-define",
                                       "png:exclude-chunk=date,time"};

// The names a list's CSV gives its records, in its order.
std::vector<std::string> RecordNames(const std::string& csv)
{
    std::vector<std::string> names;
    const std::vector<std::vector<std::string>> rows = ParseCsv(csv);
    for (size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i].empty() && !rows[i][0].empty()) {
            names.push_back(rows[i][0]);
        }
    }
    return names;
}

// The non-empty values of column `column` of a list's CSV, in its order;
// none without that column.
std::vector<std::string> ColumnValues(const std::string& csv, const std::string& column)
{
    std::vector<std::string> values;
    const std::vector<std::vector<std::string>> rows = ParseCsv(csv);
    if (rows.empty()) {
        return values;
    }
    const auto at = std::find(rows[0].begin(), rows[0].end(), column);
    if (at == rows[0].end()) {
        return values;
    }
    const size_t index = static_cast<size_t>(at - rows[0].begin());
    for (size_t i = 1; i < rows.size(); ++i) {
        if (index < rows[i].size() && !rows[i][index].empty()) {
            values.push_back(rows[i][index]);
        }
    }
    return values;
}

// One convert run drawing `drawing` once and writing it as
// `directory`/<name><suffix> for each name, each turned to a hue of its own;
// the sample rival's is the racing's own and left out.
std::vector<std::string> HuedPictures(const char* const* drawing, size_t drawingLength,
                                      const std::vector<std::string>& names, const std::string& directory,
                                      const std::string& suffix)
{
    std::vector<std::string> command = {"convert"};
    command.insert(command.end(), drawing, drawing + drawingLength);
    for (size_t i = 0; i < names.size(); ++i) {
        if (suffix == kVersusSuffix && names[i] == kSampleRival) {
            continue;
        }
        // ImageMagick's hue runs from 0 to 200, 100 leaving it as drawn.
        const int hue = static_cast<int>((100 + 37 * (i + 1)) % 200);
        command.insert(command.end(), {"(", "+clone", "-modulate", "100,100," + std::to_string(hue), "-write",
                                       "PNG32:" + directory + "/" + names[i] + suffix, "+delete", ")"});
    }
    command.push_back("null:");
    return command;
}

// The dust's puff, the race's and the builder's replace effect's: a soft
// pale disc fading out to its edge.
const char* const kSmokeDrawing[] = {"-size", "32x32", "radial-gradient:rgba(215,205,190,0.85)-rgba(215,205,190,0)",
                                     "-define", "png:exclude-chunk=date,time"};
// The skid mark: a dark band across, clear at its sides, as the strip lays
// it along the road.
const char* const kSkidDrawing[] = {
    "-size", "16x16", "xc:none", "-fill", "rgba(20,20,20,0.7)", "-draw", "rectangle 3,0 12,15", "-blur", "0x1"};

// The speed guide's arrow: a yellow arrow pointing up on a clear 64 x 64
// square, without the time chunks that would make each run's bytes differ.
const char* const kArrowDrawing[] = {"-size",
                                     "64x64",
                                     "xc:none",
                                     "-fill",
                                     "#ffd23c",
                                     "-stroke",
                                     "#7a4a00",
                                     "-strokewidth",
                                     "2",
                                     "-draw",
                                     "polygon 32,4 60,34 43,34 43,60 21,60 21,34 4,34",
                                     "-define",
                                     "png:exclude-chunk=date,time"};

// The element templates' CSV with two more rows per track template of the
// catalogue, so that the catalogue is the one source of the values the race
// reads from them: the template (type 0, a track element) and its dirt form
// "<name>_DIRT" (type 1, a dirt track element of the same shape), in which an
// expansion's pieces wait until they are built; columns the catalogue does
// not give are 0.
std::string WithTrackTemplates(const std::string& csv, const Json::Value& catalogue)
{
    const std::string header = csv.substr(0, csv.find_first_of("\r\n"));
    std::vector<std::string> columns;
    for (size_t at = 0;;) {
        const size_t comma = header.find(',', at);
        columns.push_back(header.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    for (const char* needed : {"name", "type", "turn_percentage", "keep_slope", "boost"}) {
        if (std::find(columns.begin(), columns.end(), needed) == columns.end()) {
            throw Failure(std::string("element_templates.csv: the track templates need a \"") + needed + "\" column");
        }
    }
    const Json::Value& templates = catalogue["templates"];
    if (!templates.isArray()) {
        throw Failure("the track catalogue has no \"templates\" list");
    }
    std::string out = csv;
    if (!out.empty() && out.back() != '\n') {
        out += '\n';
    }
    for (const Json::Value& entry : templates) {
        for (const bool dirt : {false, true}) {
            const std::string name = entry["name"].asString() + (dirt ? kDirtSuffix : "");
            if (("\n" + csv).find("\n" + name + ",") != std::string::npos) {
                throw Failure("element_templates.csv already lists the track template " + name);
            }
            std::string row;
            for (const std::string& column : columns) {
                std::string cell = "0";
                if (column == "name") {
                    cell = name;
                } else if (column == "type") {
                    cell = dirt ? std::to_string(kDirtTrackType) : "0";
                } else if (column == "turn_percentage" || column == "keep_slope" || column == "boost") {
                    cell = std::to_string(entry[column].asInt());
                }
                row += (row.empty() ? "" : ",") + cell;
            }
            out += row + "\n";
        }
    }
    return out;
}

// The starting layouts the map manager loads when a map has no save yet
// (the grand prix's map too), each from its input below "maps/".
const struct StartingMap {
    const char* file;
    const char* input;
} kStartingMaps[] = {
    {"first_map_town.dat", "first_map_town.json"},       {"first_map_tutorial.dat", "first_map_tutorial.json"},
    {"first_map_track_1.dat", "first_map_track_1.json"}, {"first_map_track_2.dat", "first_map_track_2.json"},
    {"first_map_track_3.dat", "first_map_track_3.json"}, {"first_map_track_4.dat", "first_map_track_4.json"},
    {"first_map_track_5.dat", "first_map_track_5.json"}, {"grandprix_01.csv", "grandprix_01.json"},
};

// The language sources of the string tables ("<code>.txt") in `folder`,
// in name order.
std::vector<std::string> StringSources(const std::string& folder)
{
    std::vector<std::string> sources;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == ".txt") {
            sources.push_back(entry->path().string());
        }
    }
    if (error) {
        throw Failure("cannot list " + folder + ": " + error.message());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

void DrawPicture(const Picture& picture, const std::string& path)
{
    using tessel::video::CImage;
    boost::intrusive_ptr<CImage> image(
        new CImage(tessel::video::EPF_R8G8B8A8, tessel::core::dimension2du(picture.width, picture.height)));
    auto* pixels = static_cast<uint8_t*>(image->getData());
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgba colour = picture.paint((x + 0.5) / picture.width, (y + 0.5) / picture.height);
            uint8_t* pixel = pixels + 4 * (y * picture.width + x);
            pixel[0] = colour.r;
            pixel[1] = colour.g;
            pixel[2] = colour.b;
            pixel[3] = colour.a;
        }
    }
    std::string extension = path.size() > 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool tga = extension == ".tga";
    boost::intrusive_ptr<tessel::video::IImageWriter> writer(tga ? tessel::video::createTGAImageWriter()
                                                                 : tessel::video::createPNGImageWriter());
    boost::intrusive_ptr<tessel::io::IWriteFile> file = tessel::io::createWriteFile(path.c_str(), false, false);
    if (!file || !writer->writeImage(file.get(), image, 0)) {
        throw Failure("cannot write the image " + path);
    }
}

// The shop's pictures of the town's elements ("<element>.png" with A to Z
// in lower case, shown on the shop's rows and on its info panel): an 8 x 8
// tile in a hue of the element's own inside a darker frame, for every
// building, decoration and special road that is not an empty slot. An
// element whose name is already in lower case keeps the larger picture of
// the same file drawn above, which the shop shows as well.
void DrawShopPictures(const std::string& elementTemplates, const std::string& directory)
{
    const std::vector<std::vector<std::string>> rows = ParseCsv(elementTemplates);
    if (rows.empty()) {
        return;
    }
    const std::vector<std::string>& header = rows[0];
    const auto name = std::find(header.begin(), header.end(), "name");
    const auto type = std::find(header.begin(), header.end(), "type");
    if (name == header.end() || type == header.end()) {
        return;
    }
    const size_t nameColumn = static_cast<size_t>(name - header.begin());
    const size_t typeColumn = static_cast<size_t>(type - header.begin());
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        if (row.size() <= std::max(nameColumn, typeColumn) || row[nameColumn].empty()) {
            continue;
        }
        const std::string& element = row[nameColumn];
        const int elementType = std::atoi(row[typeColumn].c_str());
        const bool offered = elementType == 2 || (elementType >= 4 && elementType <= 10);
        if (!offered || element.rfind("SLOT_", 0) == 0) {
            continue;
        }
        std::string file = element;
        for (char& c : file) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (file == element) {
            continue;
        }
        // A hue a little over a third of the circle on from the previous
        // element's, at full saturation.
        const double hue = std::fmod(static_cast<double>(i) * 0.37, 1.0) * 6.0;
        const double rising = hue - std::floor(hue);
        const double channels[6][3] = {{1, rising, 0},     {1 - rising, 1, 0}, {0, 1, rising},
                                       {0, 1 - rising, 1}, {rising, 0, 1},     {1, 0, 1 - rising}};
        const double* rgb = channels[static_cast<int>(hue) % 6];
        const Rgba fill{Channel(rgb[0]), Channel(rgb[1]), Channel(rgb[2]), 255};
        const Rgba frame{Channel(rgb[0] * 0.4), Channel(rgb[1] * 0.4), Channel(rgb[2] * 0.4), 255};
        file += ".png";
        DrawPicture({file.c_str(), 8, 8,
                     [fill, frame](double x, double y) {
                         const bool edge = x < 0.125 || x > 0.875 || y < 0.125 || y > 0.875;
                         return edge ? frame : fill;
                     }},
                    directory + "/" + file);
    }
}

// The menu vehicles' reflection: an 8 x 8 cube map through the engine's DDS
// writer, a pale sky above, a dark ground below and a horizon gradient on
// the four sides.
void WriteEnvironmentCube(const std::string& path)
{
    constexpr uint32_t kSide = 8;
    tessel::video::STextureDesc desc;
    desc.type = tessel::video::ETT_CUBE_MAP;
    desc.pixelFormat = tessel::video::EPF_B8G8R8A8;
    desc.width = desc.height = kSide;
    std::vector<std::vector<uint8_t>> faces(6);
    std::vector<const void*> levels;
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                // Faces in the order +x, -x, +y, -y, +z, -z; rows from the top.
                const double down = (y + 0.5) / kSide;
                const Rgba colour = face == 2   ? Rgba{200, 220, 255, 255}
                                    : face == 3 ? Rgba{60, 60, 70, 255}
                                                : Rgba{Channel(0.75 - 0.45 * down), Channel(0.82 - 0.45 * down),
                                                       Channel(0.95 - 0.5 * down), 255};
                // B8G8R8A8 texels hold blue, green, red and alpha in memory order.
                faces[face].insert(faces[face].end(), {colour.b, colour.g, colour.r, colour.a});
            }
        }
        levels.push_back(faces[face].data());
    }
    boost::intrusive_ptr<tessel::video::IImageWriter> writer(tessel::video::createDDSImageWriter());
    boost::intrusive_ptr<tessel::io::IWriteFile> file = tessel::io::createWriteFile(path.c_str(), false, false);
    if (!file || !writer->writeData(file.get(), desc, levels.data(), 1, 0)) {
        throw Failure("cannot write the image " + path);
    }
}

}  // namespace

int RunMinimal(const std::vector<std::string>& arguments)
{
    std::string inputs = MKDATA_INPUTS;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--data" && i + 1 < arguments.size()) {
            inputs = arguments[++i];
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) {
        throw Failure("usage: mkdata minimal DIR [--data INPUTS]");
    }
    const std::string& directory = positional[0];
    MakeDirectories(directory);

    WriteOptionFiles(ReadJsonFile(inputs + "/options.json"), directory + "/options");
    // The track writer's catalogue and sample track, run with an argument
    // vector; the catalogue it copies is the one the element templates read.
    RunTool({MKTRACK_PROGRAM, "sample", directory + "/tracks"});
    const Json::Value catalogue = ReadJsonFile(directory + "/tracks/catalogue.json");
    // Every list the game loads, each from its CSV (a list without one is
    // written empty).
    std::string elementTemplates;
    std::vector<std::string> vehicleNames;
    std::vector<std::string> elementNames;
    for (const PackedRecordLayout::List& list : PackedRecordLayout::kLists) {
        const std::string name(list.name);
        const std::string csv = inputs + "/lists/" + name + ".csv";
        std::string text = std::filesystem::exists(csv) ? ReadTextFile(csv) : std::string("name\n");
        if (name == "zephList") {
            vehicleNames = RecordNames(text);
        }
        if (name == "racingList") {
            // A race's required vehicle is shown by its face too, listed or
            // not.
            for (const std::string& vehicle : ColumnValues(text, "vehicle")) {
                if (std::find(vehicleNames.begin(), vehicleNames.end(), vehicle) == vehicleNames.end()) {
                    vehicleNames.push_back(vehicle);
                }
            }
        }
        if (name == "element_templates") {
            text = WithTrackTemplates(text, catalogue);
            elementNames = RecordNames(text);
            elementTemplates = text;
        }
        WriteWholeFile(directory + "/" + name + ".data", BuildList(name, text, -1, false));
    }
    // The starting layouts, each made of the templates just written.
    for (const StartingMap& map : kStartingMaps) {
        WriteWholeFile(directory + "/" + map.file,
                       BuildMapFile(ReadJsonFile(inputs + "/maps/" + map.input), elementTemplates));
    }
    // The box models of every template those layouts place, the track
    // pieces' lane points from the catalogue beside the sample track.
    RunTool({MODELKIT_PROGRAM, "town", std::string(MODELKIT_MODELS) + "/town.json", directory, "--catalogue",
             directory + "/tracks/catalogue.json"});
    // The string tables, one per language source, in name order; a language
    // without one falls back to the previous language's in the game.
    for (const std::string& source : StringSources(inputs + "/strings")) {
        WriteStringTable(source, directory);
    }
    WriteWholeFile(directory + "/" + kFontName, ReadSystemFont());
    for (const Picture& picture : kPictures) {
        DrawPicture(picture, directory + "/" + picture.name);
    }
    DrawShopPictures(elementTemplates, directory);
    // The engine opens "./DefaultEffects.bdae" and the shader files it names
    // from its working folder, which is this directory.
    WriteWholeFile(directory + "/DefaultEffects.bdae", bdae::writePackage(bdae::buildResource(bdae::defaultEffects())));
    // The planar-shadow effect, which shadow nodes open from the same folder.
    WriteWholeFile(directory + "/ShadowProjection.bdae",
                   bdae::writePackage(bdae::buildResource(bdae::shadowProjection())));
    // The Flash player's effect file, without which no movie is drawn; it
    // names its shader files, found in the same folder.
    WriteWholeFile(directory + "/swfcore_effects.bdae",
                   bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects())));
    // The menu vehicles' effect, which their paint names, from the same folder.
    WriteWholeFile(directory + "/" + bdae::kMenuVehicleEffectFile,
                   bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect())));
    // The town's effect, which every placeable town model names, with its
    // shaders from the tool's inputs.
    WriteWholeFile(directory + "/" + kBuildingsEffectFile, bdae::writePackage(bdae::buildResource(BuildingsEffect())));
    for (const char* shader : {kBuildingsVertexShader, kBuildingsFragmentShader}) {
        WriteWholeFile(directory + "/" + shader, ReadWholeFile(inputs + "/shaders/" + shader));
    }
    for (const char* shader :
         {"Unlit.vsh", "Unlit.fsh", "ShadowProjection.vsh", "ShadowProjection.fsh", "SwfcoreFx.vsh", "SwfcoreFx.fsh",
          "SwfcoreVideoFx.fsh", "MenuVehicle.vsh", "MenuVehicle.fsh"}) {
        WriteWholeFile(directory + "/" + shader, ReadWholeFile(std::string(MKDATA_EFFECTS) + "/" + shader));
    }
    // The post-processing chain's shaders, the race's motion blur and
    // quick-time flash and the town's glow, which they open from the same
    // folder.
    for (const char* shader : {"bitblit_copy.glsl", "bitblit_down2.glsl", "bitblit_up2.glsl", "tiltshift_varblur.glsl",
                               "tiltshift_uniblur.glsl", "MotionBlur.glsl", "QTE_post.glsl", "BloomP1_var.glsl",
                               "BloomP2_var.glsl", "BloomB.glsl"}) {
        WriteWholeFile(directory + "/" + shader, ReadWholeFile(inputs + "/shaders/" + shader));
    }
    // The race: the cars and stunts from the model kit, the speed guide's arrow drawn by
    // ImageMagick (both run with an argument vector) and its shader.
    for (const auto& model : kCarModels) {
        RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + kCarDescription,
                 directory + "/" + model.file, "--colour", model.paint});
    }
    for (const auto& model : kStuntModels) {
        RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + model.description,
                 directory + "/" + model.file});
    }
    RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + kGroundModel + ".json",
             directory + "/" + kGroundModel + ".bdae"});
    for (const char* effect : kEffectModels) {
        RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + effect + ".json",
                 directory + "/" + effect + ".bdae"});
    }
    for (const char* model : kPickUpModels) {
        RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + model + ".json",
                 directory + "/" + model + ".bdae"});
    }
    for (const char* model : kBuilderModels) {
        RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + model + ".json",
                 directory + "/" + model + ".bdae"});
    }
    for (const auto& model : kSceneryModels) {
        std::vector<std::string> build = {MODELKIT_PROGRAM, "build",
                                          std::string(MODELKIT_MODELS) + "/" + model.description,
                                          directory + "/" + model.file};
        if (model.colour != nullptr) {
            build.insert(build.end(), {"--colour", model.colour});
        }
        RunTool(build);
    }
    for (const auto& villager : kVillagers) {
        std::vector<std::string> build = {MODELKIT_PROGRAM, "build",
                                          std::string(MODELKIT_MODELS) + "/char_villager.json",
                                          directory + "/" + villager.file};
        for (const char* colour : villager.colours) {
            build.insert(build.end(), {"--colour", colour});
        }
        RunTool(build);
    }
    // The menus' vehicles: models, clips, shadow plane, the white BRDF
    // picture each binds ("cos_<name>_default_in.TGA", its extension in upper
    // case as the game names it) and the reflection they share.
    for (const auto& vehicle : kHighVehicles) {
        const std::string model = std::string(MODELKIT_MODELS) + "/" + vehicle.description;
        const std::string name = directory + "/" + vehicle.name;
        std::vector<std::string> high = {MODELKIT_PROGRAM,    "build",    model,
                                         name + "_high.bdae", "--colour", vehicle.paint};
        std::vector<std::string> clips = {MODELKIT_PROGRAM, "build", model, name + "_high_ani.bdae", "--no-meshes"};
        if (!vehicle.events) {
            high.push_back("--no-events");
            clips.push_back("--no-events");
        }
        RunTool(high);
        if (vehicle.animated) {
            RunTool(clips);
        }
        const Picture white{"", 8, 8, [](double, double) { return Rgba{255, 255, 255, 255}; }};
        DrawPicture(white, directory + "/cos_" + vehicle.name + "_default_in.TGA");
    }
    RunTool({MODELKIT_PROGRAM, "build", std::string(MODELKIT_MODELS) + "/" + kShadowPlaneModel + ".json",
             directory + "/" + kShadowPlaneModel + ".bdae"});
    for (const auto& floor : kGarageFloors) {
        std::vector<std::string> build = {MODELKIT_PROGRAM, "build",
                                          std::string(MODELKIT_MODELS) + "/" + floor.description,
                                          directory + "/" + floor.file};
        for (const char* colour : floor.colours) {
            build.insert(build.end(), {"--colour", colour});
        }
        RunTool(build);
    }
    WriteEnvironmentCube(directory + "/cube_out_1.dds");
    std::vector<std::string> arrow = {"convert"};
    arrow.insert(arrow.end(), std::begin(kArrowDrawing), std::end(kArrowDrawing));
    arrow.push_back("PNG32:" + directory + "/arrow.png");
    // The effects' textures, drawn the same way.
    std::vector<std::string> smoke = {"convert"};
    smoke.insert(smoke.end(), std::begin(kSmokeDrawing), std::end(kSmokeDrawing));
    smoke.push_back("PNG32:" + directory + "/Smoke.png");
    std::vector<std::string> skid = {"convert"};
    skid.insert(skid.end(), std::begin(kSkidDrawing), std::end(kSkidDrawing));
    skid.push_back("TGA:" + directory + "/skid_marks.tga");
    std::vector<std::string> xp = {"convert"};
    xp.insert(xp.end(), std::begin(kXpDrawing), std::end(kXpDrawing));
    xp.push_back("PNG32:" + directory + "/xp.png");
    for (const auto& model : kCarModels) {
        const std::string file = model.file;
        const std::string prefix = "char_";
        const std::string suffix = "_low.bdae";
        const std::string character = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (std::find(vehicleNames.begin(), vehicleNames.end(), character) == vehicleNames.end()) {
            vehicleNames.push_back(character);
        }
    }
    std::vector<std::string> versus = {"convert"};
    versus.insert(versus.end(), std::begin(kVersusDrawing), std::end(kVersusDrawing));
    versus.push_back("PNG32:" + directory + "/" + kSampleRival + "_VS.png");
    try {
        RunTool(arrow);
        RunTool(xp);
        RunTool(versus);
        RunTool(HuedPictures(kVersusDrawing, std::size(kVersusDrawing), vehicleNames, directory, kVersusSuffix));
        RunTool(HuedPictures(kElementDrawing, std::size(kElementDrawing), elementNames, directory, ".png"));
        RunTool(smoke);
        RunTool(skid);
    } catch (const Failure& failure) {
        throw Failure(std::string(failure.what()) + " (ImageMagick's convert; scripts/install-deps.sh installs it)");
    }
    // The engine takes a TGA file by its version 2 footer, which convert
    // does not write: no extension or developer area, then the signature.
    Bytes marks = ReadWholeFile(directory + "/skid_marks.tga");
    const char kTgaFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
    marks.insert(marks.end(), kTgaFooter, kTgaFooter + sizeof kTgaFooter);
    WriteWholeFile(directory + "/skid_marks.tga", marks);
    // The dust shaders of the race's cars and of the builder's replace effect,
    // and the builder's guide and tar strips.
    for (const char* shader :
         {"car_dust_ps.glsl", "tycoon_dust_ps.glsl", "guide_effect.glsl", "fx_expansiontar.glsl"}) {
        WriteWholeFile(directory + "/" + shader, ReadWholeFile(inputs + "/shaders/" + shader));
    }
    // The race display and the other interface movies.
    std::string error;
    if (!uimovies::build_all(MKDATA_UI_MOVIES, directory, error)) {
        throw Failure(error);
    }
    // The sound archive (descriptor, sounds and the cars' engine-sound package
    // "Korvale.alvs" below "sounds/", indexed) and the reverb bank beside it,
    // from the audio engine's content writers.
    RunTool({"python3", std::string(MKDATA_AULO_TOOLS) + "/sound_package.py", directory, kSoundArchiveName});
    return 0;
}

}  // namespace mkdata
