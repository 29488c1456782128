/*
 * Bitmap filters for scripts: one class serves four kinds, told apart by mKind, and keeps its
 * settings in a FilterRecord. A factory creates the object with its kind, then the matching
 * constructor function fills the record from the call's arguments. Later property access arrives
 * as a member index, which is handled for the current kind or passed on to ASObject. The matrix
 * array and map point that scripts read are cached objects rebuilt from the record, so the record
 * stays the source of truth.
 */
#include "swfcore/builtins/ASFilter.h"

#include <new>

#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

constexpr int32_t kFilterBitmapDataId = 65;
// Four rows of five values: four factors and an offset per output channel.
constexpr int32_t kFilterMatrixValues = 20;
constexpr int32_t kMaxFilterPasses = 31;

// Indices under which the standard-member overrides receive these properties. They are matched
// after the kind, so kFilterScaleX on a blur filter falls through to ASObject.
enum FilterMember : int32_t {
    kFilterScaleX = 2,
    kFilterScaleY = 3,
    kFilterMatrix = 43,
    kFilterBlurX = 51,
    kFilterBlurY = 52,
    kFilterComponentX = 79,
    kFilterComponentY = 80,
    kFilterMapBitmap = 81,
    kFilterMapPoint = 82,
    kFilterMapScaleX = 107,
    kFilterMapScaleY = 108,
};

float filter_float(const ASValue& value)
{
    return set_finite_float(float(value.toNumber()));
}

// Checking the kind as well as the class keeps a constructor from writing its settings into a
// filter of another kind.
ASFilter* filter_this(const FunctionCall& call, ASFilter::Kind kind)
{
    auto* filter = as_cast<ASFilter::kFilterId, ASFilter>(call.thisObject);
    return filter != nullptr && filter->getKind() == kind ? filter : nullptr;
}

void construct_bitmap_filter(const FunctionCall&) {}

void construct_blur_filter(const FunctionCall& call)
{
    ASFilter* filter = filter_this(call, ASFilter::kBlurFilter);
    if (filter == nullptr) {
        return;
    }
    // Missing arguments fall back to the values the ASFilter constructor also sets: blur 4 by 4
    // and one pass.
    FilterRecord& record = filter->record();
    record.blurX = call.nargs >= 1 ? filter_float(call.arg(0)) : 4.0f;
    record.blurY = call.nargs >= 2 ? filter_float(call.arg(1)) : 4.0f;
    // The quality counts passes: kept between none and the most a movie's
    // filter record can hold (five bits).
    const int32_t quality = call.nargs >= 3 ? call.arg(2).toInt() : 1;
    // A quality of -3 becomes 0 and one of 40 becomes 31.
    record.passes = quality < 0 ? 0 : quality > kMaxFilterPasses ? kMaxFilterPasses : quality;
}

void construct_color_matrix_filter(const FunctionCall& call)
{
    ASFilter* filter = filter_this(call, ASFilter::kColorMatrixFilter);
    // With any other argument count the matrix keeps its previous values.
    if (filter != nullptr && call.nargs == 1) {
        filter->setMatrix(call.arg(0).toObject());
    }
}

void construct_displacement_map_filter(const FunctionCall& call)
{
    ASFilter* filter = filter_this(call, ASFilter::kDisplacementMapFilter);
    if (filter == nullptr) {
        return;
    }
    filter->setMapBitmap(call.arg(0));
    // A missing point resets the offset to (0, 0), as setMapPoint does for null.
    filter->setMapPoint(call.nargs >= 2 ? call.arg(1).toObject() : nullptr);
    FilterRecord& record = filter->record();
    // Omitted components select channel 0 and omitted scales are 0.
    record.componentX = ASFilter::channelIndex(call.nargs >= 3 ? call.arg(2).toInt() : 0);
    record.componentY = ASFilter::channelIndex(call.nargs >= 4 ? call.arg(3).toInt() : 0);
    record.scaleX = call.nargs >= 5 ? filter_float(call.arg(4)) : 0.0f;
    record.scaleY = call.nargs >= 6 ? filter_float(call.arg(5)) : 0.0f;
    // The map scales have no constructor argument; they start at 1 and change through their
    // members.
    record.mapScaleX = 1.0f;
    record.mapScaleY = 1.0f;
}

// The kind is a template argument so that each factory is a plain function taking just the player,
// the shape in which addFilterClasses registers it. Returns null when the allocation fails.
template <ASFilter::Kind K>
ASObject* make_filter(Player* player)
{
    void* block = swf_new(sizeof(ASFilter));
    return block != nullptr ? new (block) ASFilter(player, K) : nullptr;
}

}  // namespace

ASFilter::ASFilter(Player* player, Kind kind) : ASObject(player), mKind(kind)
{
    // The plain base filter leaves the record's type at its default.
    if (kind != kBitmapFilter) {
        mRecord.type = kind;
    }
    if (kind == kBlurFilter) {
        mRecord.blurX = 4.0f;
        mRecord.blurY = 4.0f;
        mRecord.passes = 1;
    }
}

ASFilter::~ASFilter()
{
    mMapBitmap = nullptr;
    mMapPoint = nullptr;
    mMatrixArray = nullptr;
}

uint16_t ASFilter::channelIndex(int32_t channel)
{
    // Maps the single-bit channel values 1, 2, 4 and 8 to indices 0 to 3. Anything else, including
    // a combination such as 3, gives 0.
    switch (channel) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return 0;
    }
}

int32_t ASFilter::channelValue(uint16_t index)
{
    // The inverse of channelIndex: 4 is stored as 2 and read back as 1 << 2 = 4. An index above 3
    // reads as 1, the value of channel 0.
    return index <= 3 ? 1 << index : 1;
}

void ASFilter::setMatrix(ASObject* array)
{
    ASArray* values = as_array(array);
    if (values == nullptr) {
        return;
    }
    const auto element = [values](int32_t i) {
        // A short array is padded with zeros, and elements past the twentieth are never read.
        return i < values->length() ? filter_float(values->values()[i]) : 0.0f;
    };
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            // The script's array runs row by row in fives, while the record stores its 4 by 4 part
            // column by column: element 7 (row 1, column 2) goes to matrix[9].
            mRecord.matrix[4 * column + row] = element(5 * row + column);
        }
        // The fifth value of a row is its offset, scaled down for the record: 128 is stored as
        // 0.5. The getter multiplies by 256 again, so both factors must change together.
        mRecord.offsets[row] = element(5 * row + 4) / 256.0f;
    }
}

void ASFilter::setMapBitmap(const ASValue& value)
{
    // A value that is not an object of the bitmap data class clears the map instead of keeping the
    // old one.
    ASObject* object = value.toObject();
    // The map's pixels are the BitmapData's; the record names none until
    // bitmap data objects hand theirs out.
    mMapBitmap = object != nullptr && object->is(kFilterBitmapDataId) ? object : nullptr;
}

void ASFilter::setMapPoint(ASObject* point)
{
    // The coordinates are copied, so moving the script's point afterwards does not move the map.
    // Null or an object that is not a point gives (0, 0).
    auto* p = as_cast<ASPoint::kPointId, ASPoint>(point);
    mRecord.mapPointX = p != nullptr ? p->x : 0.0f;
    mRecord.mapPointY = p != nullptr ? p->y : 0.0f;
}

bool ASFilter::getStandardMember(int32_t index, ASValue& result)
{
    switch (mKind) {
    case kBlurFilter:
        if (index == kFilterBlurX || index == kFilterBlurY) {
            result.setNumber(index == kFilterBlurX ? mRecord.blurX : mRecord.blurY);
            return true;
        }
        break;
    case kColorMatrixFilter:
        if (index == kFilterMatrix) {
            // The array is created on first read and reused, so a script that kept an earlier
            // result sees it refilled here. Edits to its elements reach the filter when the array
            // is assigned back.
            if (!mMatrixArray) {
                mMatrixArray = createArray(getPlayer());
            }
            ASArray* array = as_array(mMatrixArray.get());
            if (array == nullptr) {
                result.setObject(nullptr);
                return true;
            }
            array->values().clear();
            array->values().reserve(kFilterMatrixValues);
            // Must walk the values in the order setMatrix reads them, four factors and then the
            // offset per row, so that a matrix read and assigned back is unchanged apart from
            // rounding.
            for (int32_t row = 0; row < 4; ++row) {
                for (int32_t column = 0; column < 4; ++column) {
                    array->push(ASValue(double(mRecord.matrix[4 * column + row])));
                }
                array->push(ASValue(double(mRecord.offsets[row]) * 256.0));
            }
            result.setObject(array);
            return true;
        }
        break;
    case kDisplacementMapFilter:
        switch (index) {
        case kFilterScaleX:
            result.setNumber(mRecord.scaleX);
            return true;
        case kFilterScaleY:
            result.setNumber(mRecord.scaleY);
            return true;
        case kFilterComponentX:
            result.setNumber(channelValue(mRecord.componentX));
            return true;
        case kFilterComponentY:
            result.setNumber(channelValue(mRecord.componentY));
            return true;
        case kFilterMapBitmap:
            result.setObject(mMapBitmap.get());
            return true;
        case kFilterMapPoint:
            // Cached like the matrix array: the coordinates are overwritten from the record on
            // each read, which discards edits the script made to the point without assigning it.
            if (!mMapPoint) {
                mMapPoint = makePoint(getPlayer(), 0.0f, 0.0f);
            }
            if (auto* point = as_cast<ASPoint::kPointId, ASPoint>(mMapPoint.get())) {
                point->x = mRecord.mapPointX;
                point->y = mRecord.mapPointY;
            }
            result.setObject(mMapPoint.get());
            return true;
        case kFilterMapScaleX:
            result.setNumber(mRecord.mapScaleX);
            return true;
        case kFilterMapScaleY:
            result.setNumber(mRecord.mapScaleY);
            return true;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Reached by indices the current kind does not handle, and by every index on the plain base
    // filter.
    return ASObject::getStandardMember(index, result);
}

bool ASFilter::setStandardMember(int32_t index, const ASValue& value)
{
    switch (mKind) {
    case kBlurFilter:
        if (index == kFilterBlurX) {
            mRecord.blurX = filter_float(value);
            return true;
        }
        if (index == kFilterBlurY) {
            mRecord.blurY = filter_float(value);
            return true;
        }
        break;
    case kColorMatrixFilter:
        if (index == kFilterMatrix) {
            // The member counts as handled even when the value is not an array; setMatrix then
            // leaves the matrix as it was.
            setMatrix(value.toObject());
            return true;
        }
        break;
    case kDisplacementMapFilter:
        switch (index) {
        case kFilterScaleX:
            mRecord.scaleX = filter_float(value);
            return true;
        case kFilterScaleY:
            mRecord.scaleY = filter_float(value);
            return true;
        case kFilterComponentX:
            mRecord.componentX = channelIndex(value.toInt());
            return true;
        case kFilterComponentY:
            mRecord.componentY = channelIndex(value.toInt());
            return true;
        case kFilterMapBitmap:
            setMapBitmap(value);
            return true;
        case kFilterMapPoint:
            // Tested here because setMapPoint would turn a wrong value into (0, 0); an assignment
            // that is not a point keeps the old offset and still counts as handled.
            if (as_cast<ASPoint::kPointId, ASPoint>(value.toObject()) != nullptr) {
                setMapPoint(value.toObject());
            }
            return true;
        case kFilterMapScaleX:
            mRecord.mapScaleX = filter_float(value);
            return true;
        case kFilterMapScaleY:
            mRecord.mapScaleY = filter_float(value);
            return true;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return ASObject::setStandardMember(index, value);
}

void ASFilter::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    // These references live in C++ fields, not in script members, so the base class cannot report
    // them. A new object field has to be added both here and in clearRefs.
    for (ASObject* object : {mMapBitmap.get(), mMapPoint.get(), mMatrixArray.get()}) {
        if (object != nullptr) {
            player.pushMarked(object);
        }
    }
}

void ASFilter::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    for (StrongRef<ASObject>* ref : {&mMapBitmap, &mMapPoint, &mMatrixArray}) {
        // An object whose mark is below the given one was not reached in that pass; dropping the
        // reference lets cycles through this filter come apart.
        if (*ref && (*ref)->getMark() < mark) {
            *ref = nullptr;
        }
    }
}

void addFilterClasses(Player* /*player*/, ASPackage* package)
{
    if (package == nullptr) {
        return;
    }
    // The base class is registered first because the other three take it as their parent.
    ASClass* base =
        package->addNativeClass(nullptr, "BitmapFilter", make_filter<ASFilter::kBitmapFilter>, construct_bitmap_filter);
    package->addNativeClass(base, "BlurFilter", make_filter<ASFilter::kBlurFilter>, construct_blur_filter);
    package->addNativeClass(base, "ColorMatrixFilter", make_filter<ASFilter::kColorMatrixFilter>,
                            construct_color_matrix_filter);
    package->addNativeClass(base, "DisplacementMapFilter", make_filter<ASFilter::kDisplacementMapFilter>,
                            construct_displacement_map_filter);
}

}  // namespace swfcore
