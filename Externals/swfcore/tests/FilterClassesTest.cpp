/*
 * Checks how filter objects made by a script map to the native filter records behind them. The
 * fixture describes a movie as JSON, loads it and runs its entry script, which leaves the filters
 * as members of the root. The tests fetch them by name, read and write their properties the way a
 * script would, and compare the outcome with the record. The last test assigns an array of filters
 * to the root and follows it into the sprite's effect.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>

#include "MovieTestSupport.h"
#include "swfcore/builtins/ASFilter.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/display/EffectRecord.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASValue.h"

namespace filter_classes_test {

using swfcore::ASFilter;
using swfcore::ASValue;
using swfcore::String;

// The entry script makes the filters and keeps them on the root: blur0
// (new BlurFilter()), blur10 (new BlurFilter(10)), dm (a displacement map
// with componentX 3 and componentY 4), cm (a colour matrix of the values
// 1 to 20, offsets 128, 256, -64 and 0) and cm0 (no matrix).
const char* const kFilterScript = R"(
ns $f package "flash.filters"
mn $Blur qname $f "BlurFilter"
mn $CM qname $f "ColorMatrixFilter"
mn $DM qname $f "DisplacementMapFilter"
method $main
end
body $main
  maxstack 24
  locals 1
  getlocal0
  findpropstrict $Blur
  constructprop $Blur 0
  setproperty "blur0"
  getlocal0
  findpropstrict $Blur
  pushint 10
  constructprop $Blur 1
  setproperty "blur10"
  getlocal0
  findpropstrict $DM
  pushnull
  pushnull
  pushint 3
  pushint 4
  constructprop $DM 4
  setproperty "dm"
  getlocal0
  findpropstrict $CM
  pushint 1
  pushint 2
  pushint 3
  pushint 4
  pushint 128
  pushint 6
  pushint 7
  pushint 8
  pushint 9
  pushint 256
  pushint 11
  pushint 12
  pushint 13
  pushint 14
  pushint -64
  pushint 16
  pushint 17
  pushint 18
  pushint 19
  pushint 0
  newarray 20
  constructprop $CM 1
  setproperty "cm"
  getlocal0
  findpropstrict $CM
  constructprop $CM 0
  setproperty "cm0"
  returnvoid
end
script
  init $main
end
)";

class FilterClasses : public ::testing::Test {
protected:
    // The entry script has to run before a test body, because filter() finds the objects as
    // members of the root. gtest builds a new fixture for each test, so a property written in one
    // does not reach another.
    FilterClasses() : movie(movie_json())
    {
        movie.root()->runEntryScript();
        EXPECT_EQ(movie.output(), "");
    }

    // Static, because the constructor calls it to initialise movie, before any member exists. The
    // tag with the script comes ahead of the frame tag.
    static std::string movie_json()
    {
        Json::Value description;
        description["version"] = 10;
        description["as3"] = true;
        description["tags"][0]["type"] = "abc";
        description["tags"][0]["script"] = kFilterScript;
        description["tags"][1]["type"] = "frame";
        return Json::writeString(Json::StreamWriterBuilder(), description);
    }

    // The cast goes by the class id kFilterId, which the blur, displacement map and colour matrix
    // filters all answer to. The pointer is not owned: the root keeps the object alive.
    ASFilter* filter(const char* name)
    {
        ASValue value;
        EXPECT_TRUE(movie.root()->getMemberByName(String(name), value)) << name;
        return swfcore::as_cast<ASFilter::kFilterId, ASFilter>(value.toObject());
    }

    // Reads through the property lookup and not from the record, so that comparing the two shows
    // any conversion between them, such as a channel constant against its index.
    double number(swfcore::ASObject* object, const char* name)
    {
        ASValue value;
        EXPECT_TRUE(object->getMemberByName(String(name), value)) << name;
        return value.toNumber();
    }

    swftest::LoadedMovie movie;
};

TEST_F(FilterClasses, BlurFiltersTakeTheirDefaults)
{
    ASFilter* blur = filter("blur0");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->record().type, swfcore::FilterRecord::kBlur);
    // Without arguments both radii are 4. The filter made with the single argument 10 takes it for
    // blurX and keeps 4 for blurY.
    EXPECT_DOUBLE_EQ(number(blur, "blurX"), 4.0);
    EXPECT_DOUBLE_EQ(number(blur, "blurY"), 4.0);
    EXPECT_EQ(blur->record().passes, 1);
    ASFilter* ten = filter("blur10");
    ASSERT_NE(ten, nullptr);
    EXPECT_DOUBLE_EQ(number(ten, "blurX"), 10.0);
    EXPECT_DOUBLE_EQ(number(ten, "blurY"), 4.0);
    // A property written later goes straight into the record, fraction included.
    ten->setMemberByName(String("blurY"), ASValue(2.5));
    EXPECT_FLOAT_EQ(ten->record().blurY, 2.5f);
}

TEST_F(FilterClasses, DisplacementMapChannelsAndMapPoint)
{
    ASFilter* map = filter("dm");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->record().type, swfcore::FilterRecord::kDisplacementMap);
    // 3 is no channel constant: stored as index 0, read back as RED.
    EXPECT_EQ(map->record().componentX, 0);
    EXPECT_DOUBLE_EQ(number(map, "componentX"), 1.0);
    // The record holds the exponent of the script's constant: 4 is 2 to the power 2 and is stored
    // as 2, and the 8 written below is stored as 3.
    EXPECT_EQ(map->record().componentY, 2);
    EXPECT_DOUBLE_EQ(number(map, "componentY"), 4.0);
    map->setMemberByName(String("componentX"), ASValue(8.0));
    EXPECT_EQ(map->record().componentX, 3);
    // The script gave only the first four arguments, so the scales are defaults, 1 for the map and
    // 0 for the filter. The bitmap is the null it passed.
    EXPECT_DOUBLE_EQ(number(map, "mapScaleX"), 1.0);
    EXPECT_DOUBLE_EQ(number(map, "scaleX"), 0.0);
    ASValue bitmap;
    ASSERT_TRUE(map->getMemberByName(String("mapBitmap"), bitmap));
    EXPECT_TRUE(bitmap.isNull());

    // Writing mapPoint copies the coordinates.
    const swfcore::StrongRef<swfcore::ASObject> point = swfcore::makePoint(&movie.player, 3.0f, 4.0f);
    map->setMemberByName(String("mapPoint"), ASValue(point.get()));
    // Changing the point after the assignment must not reach the record, which still has the 3
    // from before.
    static_cast<swfcore::ASPoint*>(point.get())->x = 9.0f;
    EXPECT_FLOAT_EQ(map->record().mapPointX, 3.0f);
    ASValue read;
    ASSERT_TRUE(map->getMemberByName(String("mapPoint"), read));
    auto* copy = swfcore::as_cast<swfcore::ASPoint::kPointId, swfcore::ASPoint>(read.toObject());
    ASSERT_NE(copy, nullptr);
    // Reading gives a different object from the one written, filled from the stored coordinates.
    EXPECT_NE(copy, point.get());
    EXPECT_FLOAT_EQ(copy->x, 3.0f);
    EXPECT_FLOAT_EQ(copy->y, 4.0f);
}

TEST_F(FilterClasses, ColorMatrixReadsBackTheSameArray)
{
    ASFilter* matrix = filter("cm");
    ASSERT_NE(matrix, nullptr);
    // Row 1, column 2 (the value 8) sits at 4 * 2 + 1; offsets divided by 256.
    EXPECT_FLOAT_EQ(matrix->record().matrix[9], 8.0f);
    // The offsets are the fifth value of each row: 128 / 256 = 0.5 for row 0 and -64 / 256 = -0.25
    // for row 2.
    EXPECT_FLOAT_EQ(matrix->record().offsets[0], 0.5f);
    EXPECT_FLOAT_EQ(matrix->record().offsets[2], -0.25f);
    ASValue first;
    ASValue second;
    ASSERT_TRUE(matrix->getMemberByName(String("matrix"), first));
    ASSERT_TRUE(matrix->getMemberByName(String("matrix"), second));
    // Compares the objects and not their contents: a second read gives the same array again, while
    // mapPoint does not hand back the point it was given.
    EXPECT_EQ(first.toObject(), second.toObject());
    swfcore::ASArray* values = swfcore::as_array(first.toObject());
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(values->length(), 20);
    // The array keeps the script's own layout and units, row by row and with offsets such as 128,
    // not the 0.5 and column order of the record.
    const double expected[20] = {1, 2, 3, 4, 128, 6, 7, 8, 9, 256, 11, 12, 13, 14, -64, 16, 17, 18, 19, 0};
    for (int i = 0; i < 20; ++i) {
        EXPECT_DOUBLE_EQ(values->values()[i].toNumber(), expected[i]) << i;
    }

    // A filter made without a matrix still answers with an array, and its elements are zeros and
    // not an identity matrix.
    ASFilter* zero = filter("cm0");
    ASSERT_NE(zero, nullptr);
    ASValue zeros;
    ASSERT_TRUE(zero->getMemberByName(String("matrix"), zeros));
    ASSERT_NE(swfcore::as_array(zeros.toObject()), nullptr);
    for (const ASValue& v : swfcore::as_array(zeros.toObject())->values()) {
        EXPECT_DOUBLE_EQ(v.toNumber(), 0.0);
    }
}

TEST_F(FilterClasses, AFiltersArrayBecomesTheSpritesEffect)
{
    swfcore::SpriteInstance* root = movie.root();
    const swfcore::StrongRef<swfcore::ASObject> array = swfcore::createArray(&movie.player);
    ASSERT_NE(array.get(), nullptr);
    swfcore::append_element(array.get(), ASValue(filter("blur10")));
    // A number among the filters is skipped without spoiling the rest: three elements give two
    // records, and the colour matrix moves up to index 1.
    swfcore::append_element(array.get(), ASValue(7.0));
    swfcore::append_element(array.get(), ASValue(filter("cm")));
    ASSERT_TRUE(root->setMemberByName(String("filters"), ASValue(array.get())));
    const swfcore::EffectRecord& effect = root->getEffect();
    EXPECT_EQ(effect.blendMode, 0);
    ASSERT_EQ(effect.filters.size(), 2);
    EXPECT_EQ(effect.filters[0].type, swfcore::FilterRecord::kBlur);
    EXPECT_FLOAT_EQ(effect.filters[0].blurX, 10.0f);
    EXPECT_EQ(effect.filters[1].type, swfcore::FilterRecord::kColorMatrix);
    ASValue read;
    ASSERT_TRUE(root->getMemberByName(String("filters"), read));
    // The property gives back the very array that was assigned, with the 7 still in it, while the
    // effect holds only the two converted records.
    EXPECT_EQ(read.toObject(), array.get());
    // Anything but an array changes nothing.
    root->setMemberByName(String("filters"), ASValue(5.0));
    EXPECT_EQ(root->getEffect().filters.size(), 2);
    ASSERT_TRUE(root->getMemberByName(String("filters"), read));
    EXPECT_EQ(read.toObject(), array.get());
}

}  // namespace filter_classes_test
