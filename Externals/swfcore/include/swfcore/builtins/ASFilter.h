#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/display/FilterRecord.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

class ASPackage;

// A filter object of flash.filters (class id 66): BitmapFilter,
// BlurFilter, ColorMatrixFilter or DisplacementMapFilter. Each embeds the
// record a display object copies when the filter is put in its filters
// array; property writes go straight to the record.
class ASFilter : public ASObject {
public:
    static constexpr int32_t kFilterId = 66;
    // Which class made the object: the record types of the kinds, and the
    // base class, which has no record of its own.
    enum Kind : int32_t {
        kBitmapFilter = -1,
        kBlurFilter = FilterRecord::kBlur,
        kColorMatrixFilter = FilterRecord::kColorMatrix,
        kDisplacementMapFilter = FilterRecord::kDisplacementMap,
    };

    ASFilter(Player* player, Kind kind);

    bool is(int32_t classId) const override { return classId == kFilterId || ASObject::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;

    Kind getKind() const { return mKind; }
    FilterRecord& record() { return mRecord; }
    const FilterRecord& record() const { return mRecord; }
    // The 20 numbers of an Array (4 rows of 4 factors and an offset).
    void setMatrix(ASObject* array);
    void setMapBitmap(const ASValue& value);
    void setMapPoint(ASObject* point);

    // A channel value of BitmapDataChannel (1, 2, 4, 8) as an index, and
    // back; values that are no channel are stored as red.
    static uint16_t channelIndex(int32_t channel);
    static int32_t channelValue(uint16_t index);

protected:
    ~ASFilter() override;

private:
    Kind mKind;
    FilterRecord mRecord;
    StrongRef<ASObject> mMapBitmap;
    StrongRef<ASObject> mMapPoint;
    StrongRef<ASObject> mMatrixArray;
};

// Adds BitmapFilter and its three filter classes to a flash.filters package.
void addFilterClasses(Player* player, ASPackage* package);

}  // namespace swfcore
