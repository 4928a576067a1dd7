// A script call as the VM makes it: the argument list, the call frame and
// slot 22 of the function object, and the release of the arguments after it.

#include "testhost/facts.h"
#include "testhost/sim.h"
#include "testhost/thiscall_call.h"
#include "testhost/vm_records.h"

namespace testhost {

Host::DispatchResult Host::Dispatch(IFunction* function, std::vector<ScriptValue> args, ScriptValue initialResult,
                                    std::uint32_t base) {
    ArgumentList list;
    list.base = base;
    list.cells.assign(base, MakeCell(type_code::kInt, 0xBAD0BAD0));  // cells before the call's arguments
    list.cells.insert(list.cells.end(), args.begin(), args.end());
    std::uint32_t frame[1];
    PutPtr(frame, kFrameArgumentsAt, &list);
    ScriptValue receiver = NoneCell();
    DispatchResult out;
    out.result = initialResult;
    constexpr std::uint32_t kCallTag = 0x7A6;
    out.answered = static_cast<std::uint8_t>(CallSlot(function, function_at::kDispatchSlot,
                                                      {Word(&receiver), Word(registry_), kCallTag, Word(&out.result),
                                                       Word(&frame)})) != 0;
    for (std::size_t i = base; i < list.cells.size(); ++i) ReleaseCell(&list.cells[i]);
    return out;
}

}  // namespace testhost
