#pragma once
// The least a call can cost on the plugin's side: the host calls the contract
// requires, the type checks and the field accesses, each counted once as the
// fewest 32-bit x86 instructions that do it under the host's conventions
// (thiscall: `this` in ecx, arguments pushed, the callee pops them; a routine
// is called through its fixed address in a register). Branches not taken and
// the host's own instructions are not counted.

namespace bench::floor {

// Slot 22's entry and return: two registers saved and restored, the frame's
// argument list loaded, the answer set, `ret 20`.
constexpr int kSlotEntry = 8;
// The argument base: push the frame, `this` = the list, the address, call.
constexpr int kArgumentBase = 4;
// One argument cell: push position, index and frame, `this`, address, call.
constexpr int kArgumentCell = 6;
// The callback: its word loaded, each argument pushed, call, return.
constexpr int kCallback = 3;
constexpr int kCallbackArgument = 1;
// The result cell: ScriptValueRelease (`this`, address, call), then the type
// word and the payload stored.
constexpr int kResultCell = 5;

// An Int argument: type compared with Int, payload loaded.
constexpr int kIntCell = 3;
// A Float argument read as a float (array elements too): type compared, payload loaded.
constexpr int kFloatCell = 3;
// A String argument: type compared, the payload taken as text, then
// StringRefAssign on the plain value (push text, `this`, address, call).
constexpr int kStringCell = 7;
// A form argument: base kind compared with Object (type word above the basic
// codes, array bit clear: 4), identity loaded and tested (2); the identity's
// lock taken (load, test, or, cmpxchg with its expected value, test: 6), the
// handle read and the lock word stored back (2); the handle policy's word
// loaded (1); IsHandleOfType, IsHandleValid and ResolveHandle as virtual
// calls (push the arguments, `this`, the table, call, and a test after the
// first two: 7 + 6 + 6).
constexpr int kFormCell = 4 + 2 + 6 + 2 + 1 + 7 + 6 + 6;
// An array argument of floats: type compared, payload tested and kept.
constexpr int kFloatArrayCell = 4;
// An array argument of a form type: the VM registry's word loaded (2), its
// class info asked for by a virtual call (push out, type, `this`, table, call,
// test answer and info: 7), the info's borrowed reference given back
// (lock xadd, test: 3), the type word built and compared, payload kept (4).
constexpr int kFormArrayCell = 2 + 7 + 3 + 4;

// A form result, the script object found (the common case): the cell emptied
// first (release and None: 5), the form tested (1), the class info asked for
// and its reference given back (7 + 3), the registry's handle policy (4) and
// the form's handle (5) through virtual calls, the bound object looked up (7
// and a test), the class type put in a scratch cell (release and two stores:
// 5), the cell copied (4), the base kind checked (4), the cell released (3),
// the identity retained (load, test, compare with 1, cmpxchg: 6) and stored
// (1), the scratch cell released (3), the finder's reference given back
// (load, test, compare with 2, cmpxchg, test for 0: 7).
constexpr int kFormResult = 5 + 1 + 10 + 4 + 5 + 8 + 5 + 4 + 4 + 3 + 7 + 3 + 7;
// A String result: release, type stored, payload cleared, StringRefAssign
// (push text, `this`, address, call).
constexpr int kStringResult = 3 + 2 + 4;

// Calls a callback of `cells` arguments, each read by the given cost.
constexpr int Call(int arguments, int reads) {
    return kSlotEntry + kArgumentBase + arguments * kArgumentCell + reads + kCallback +
           arguments * kCallbackArgument;
}

// GetWeaponEnchCount: the manager's word and the list's count loaded, an Int
// result.
constexpr int kGetWeaponEnchCount = Call(0, 0) + 2 + kResultCell;
// SetSpellType: a spell and an Int read, the spell tested and the field
// stored (2), a None result.
constexpr int kSetSpellType = Call(2, kFormCell + kIntCell) + 2 + kResultCell;
// StringDecimals on a text of `length` characters whose point is at `point`,
// keeping `kept` characters: the scan for the point (load, compare with '.'
// and with the end: 4 per character), the decimals looked at (load, test: 2
// each), the kept characters copied a word at a time (2 per 4) and the
// terminator stored, StringRefConstruct on the copy (push, `this`, address,
// call), a String result.
constexpr int StringDecimals(int point, int decimals, int kept) {
    return Call(2, kStringCell + kIntCell) + 4 * (point + 1) + 2 * (decimals + 1) + (kept + 3) / 4 * 2 + 1 + 4 +
           kStringResult;
}
// GetArmorTemplate: an armor read, tested, its template loaded, a form result.
constexpr int kGetArmorTemplate = Call(1, kFormCell) + 2 + kFormResult;

// MergeSpells of one source with `effects` effects into a target as large.
// Arguments: the target, the source array, three factor arrays, a Float.
// Checks: the target and four element counts compared (6). The survey reads
// the source (its element: a form cell without the argument fetch) and its
// fields (type, casting type, delivery, perk, flag, cast time, effect count:
// 12) and compares the total with the target's count (2). The properties:
// the cast time divided and stored, casting type tested, five fields stored
// (12). The write loop reads the source again and its three factors (3 float
// cells) and converts them (3), the powers of the two factors once per
// source (two calls of the C library's pow, whose bits the merge must
// reproduce; glibc's i386 pow takes 113 instructions for these arguments:
// 226), and
// stores the cost sum and answers (4). Per effect: the two entry pointers
// loaded (4), the magic effect loaded and tested (2), its flags (1) and its
// special code checked (4); magnitude: load, widen, multiply, round to float,
// store, compare with 0, test the flag (9); duration: load, widen the
// unsigned word (3), multiply, range check (4), truncate, store, test 0 and
// the flag (13); the cost: each power selected (4), load, widen, three
// multiplies, round, store (7); the extra factor's condition (effect, its
// code, flags, the code list: 8); the rounding: widen, add, range check,
// truncate, add to the sum (8); area and carried copied (4); the entry's
// effect stored, the count moved and compared (4).
constexpr int kTwoPowers = 2 * 113;
constexpr int kMergePerEffect = 4 + 2 + 1 + 4 + 9 + 13 + 4 + 7 + 8 + 8 + 4 + 4;
constexpr int MergeSpells(int effects) {
    return Call(6, kFormCell + kFormArrayCell + 3 * kFloatArrayCell + kFloatCell) + 6 + (kFormCell - 2 + 12) + 2 +
           12 + (kFormCell - 2 + 3 * kFloatCell + 3 + kTwoPowers + 4) + effects * kMergePerEffect + kResultCell;
}

}  // namespace bench::floor
