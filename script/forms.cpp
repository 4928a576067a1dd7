// Forms as script values, out of line: the class info asked at registration.
#include "script/forms.h"

#include "host/routines.h"
#include "platform/interlocked.h"

ScriptClassInfo* BorrowClassInfoOutOfLine(std::uint32_t formType, ScriptRegistry* registry) {
    return BorrowClassInfo(formType, registry);
}
