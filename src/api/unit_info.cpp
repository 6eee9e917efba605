/*
 * Answers questions about models and units by copying text into the caller's buffer with
 * copyText(), which shortens it to fit. The listing returns 1 on success, getUnitInfo() a positive
 * count. Both give 0 on failure, with the reason recorded.
 */
#include "api/unit_info.h"

#include <algorithm>
#include <string>

#include "Emulon.h"
#include "api/text_copy.h"
#include "api/unit_table.h"
#include "instrument/emulon_object.h"
#include "platform/module_version.h"
#include "trace/refusal.h"

namespace emulon {

namespace {
constexpr int32_t kInfoTextCapacity = 40;  // a text holds at most 39 characters
}  // namespace

int16_t getEmulatedDevices(char* string, int32_t stringLength, int16_t deviceIndex) {
    const DeviceDescriptor* model = modelOrRefuse(deviceIndex);
    if (model == nullptr) return 0;
    copyText(string, stringLength, model->name);
    return 1;
}

int16_t getUnitInfo(const EmulonObject* unit, int16_t handle, char* string, int16_t stringLength, int16_t info) {
    // Starts empty, so an unknown code copies an empty text: the caller's buffer is cleared before
    // the refusal further down.
    char text[kInfoTextCapacity] = {};
    if (info == EMULON_INFO_DRIVER_VERSION) {
        copyText(text, kInfoTextCapacity, platform::moduleVersionText().c_str());
    } else if (info == EMULON_INFO_MODEL_NAME) {
        // Returns before anything is copied, so the caller's buffer keeps its old content.
        if (unit == nullptr) return refuseNoUnit(handle);
        copyText(text, kInfoTextCapacity, unit->descriptor().name);
    }
    // copyText() ignores a null buffer silently, so without this check the count below would
    // report success.
    if (string == nullptr) return refuse("the string is null: nothing was written");
    copyText(string, stringLength, text);
    // The cast can't overflow, as text holds at most 39 characters.
    const auto length = static_cast<int16_t>(std::char_traits<char>::length(text));
    // A negative capacity wrote nothing, and a count is never negative.
    const int16_t count = std::max<int16_t>(0, std::min(stringLength, length));
    // From here on the result is 0 and only the reason is open. The code is checked first, so an
    // unknown code with length 0 is reported as an unknown code.
    if (count > 0) return count;
    if (info != EMULON_INFO_DRIVER_VERSION && info != EMULON_INFO_MODEL_NAME) {
        return refuse("information code %d is neither %d (driver version) nor %d (model name)", info,
                      EMULON_INFO_DRIVER_VERSION, EMULON_INFO_MODEL_NAME);
    }
    if (stringLength <= 0) return refuse("string length %d leaves no room for a character", stringLength);
    return refuse("the text is empty");
}

}  // namespace emulon
