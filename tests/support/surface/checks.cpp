// The checks of one call, one function each: records changed only where the
// function may write, nothing else of the host touched, host routines within
// the contract, waits as the lock protocol makes them, a result of the
// declared type, the merge's answer one its arguments allow, every count given
// back, and nothing the host objected to. Messages are made only on failure.

#include <algorithm>
#include <sstream>
#include <utility>

#include "tests/support/surface/model.h"

namespace hardening {

// Compares the host after a call with the snapshots taken before it and with the Prediction, and
// reports each mismatch through Fail, which records a message and lets checking go on. The record,
// array and header checks compare bytes; the routine and wait checks judge what the host logged
// during the call; the result checks judge the returned cell. CheckResult must run before
// CheckCountsBack, because it finds the script object the call newly made, and that object has to
// be left out of the balance.
void Session::CheckRecords(const std::vector<std::size_t>& reached, const AllowedWrites& allowed) {
    std::vector<const Unit*> written;
    std::size_t at = 0;
    for (std::size_t k : reached) {
        const void* record = starts_[k];
        const std::span<const std::uint8_t> now = bytes_[k];
        const std::uint8_t* was = before_.data() + at;
        // The snapshots lie end to end in before_, so the position must move on even for unchanged
        // records, before the continue below. The reached list must have the order it had when the
        // snapshot was taken.
        at += now.size();
        if (std::memcmp(now.data(), was, now.size()) == 0) continue;
        ScanPointers(k);
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == was[i]) continue;
            // The compared bytes begin with the guard in front of the record, so offsets count
            // from the record's start and can be negative: a change four bytes before it gives -4
            // and is reported as -0x4.
            const long offset = static_cast<long>(i) - static_cast<long>(testhost::kGuardBytes);
            const Unit* hit = allowed.Find(record, offset);
            if (!hit) {
                Fail("wrote " + NameOf(record) + (offset < 0 ? " -" : " +") + Hex(static_cast<std::uint64_t>(std::labs(offset))) +
                     ", which it may not write");
                // One message per record is enough; a long stray write would otherwise report
                // every byte.
                break;
            }
            // Fields are counted, not bytes: a four-byte field with all its bytes changed enters
            // the list once. The list spans all reached records, so the limit on single writes
            // holds for the whole call.
            if (std::find(written.begin(), written.end(), hit) == written.end()) written.push_back(hit);
        }
    }
    if (allowed.single && written.size() > 1)
        Fail("changed " + std::to_string(written.size()) + " fields, at most one allowed");
}

void Session::CheckUntouched(const Registered& fn) {
    const auto* manager = reinterpret_cast<const std::uint8_t*>(host_.Manager());
    if (!std::equal(managerBefore_.begin(), managerBefore_.end(), manager)) Fail("changed the manager's list headers");
    const auto* object = reinterpret_cast<const std::uint8_t*>(fn.function);
    if (!std::equal(objectBefore_.begin(), objectBefore_.end(), object)) Fail("changed its native function object");
    // The array snapshots start at the count field, so whatever lies ahead of it is not compared
    // here.
    for (const auto& [a, bytes] : arraysBefore_)
        if (!std::equal(bytes.begin(), bytes.end(), a + kArrayCount)) Fail("changed an argument array");
}

void Session::CheckRoutines(const Registered& fn, const Prediction& p, const std::vector<testhost::Call>& calls) {
    std::uint32_t argumentsAsked = 0, baseAsked = 0, casts = 0, deletes = 0;
    for (const testhost::Call& call : calls) {
        // The binary search needs fn.routines to be sorted; an unsorted list would raise false
        // failures.
        if (!std::binary_search(fn.routines.begin(), fn.routines.end(), call.routine)) Fail("called " + call.routine + " outside its contract");
        if (call.routine == "HostArgBaseIndex") {
            ++baseAsked;
        } else if (call.routine == "HostArgValueAt") {
            // Arguments must be asked for in the order 0, 1, 2 and so on, with the base this call
            // was given. The size test comes first because the two reads after it need four
            // entries.
            if (call.args.size() < 4 || call.args[2] != argumentsAsked || call.args[3] != currentBase_)
                Fail("asked for argument " + std::to_string(call.args.size() > 2 ? call.args[2] : 0) + " out of order");
            ++argumentsAsked;
        } else if (call.routine == "HostDynamicCast") {
            ++casts;
            // The whole list is compared, so a missing, extra or swapped argument fails as well as
            // a wrong one.
            const std::vector<std::uint64_t> want = {Word(p.Form(0)), 0, kTESFormTypeRecord, kMovementTypeFormTypeRecord, 0};
            if (call.args != want) Fail("cast with other arguments than the form and the two type records");
        } else if (call.routine == "PersistentFormManager::DeleteForm") {
            ++deletes;
            const std::uint8_t* form = p.Form(0);
            if (call.args.empty() || AsPtr(call.args[0]) != form) Fail("deleted another form than its argument");
            else if (fn.name == "DeletePersistentEnch" && U32(form, testhost::form_at::kFormId) < kFirstRuntimeId)
                Fail("deleted an enchantment not made during play");
        }
    }
    if (baseAsked != 1) Fail("asked for the argument base " + std::to_string(baseAsked) + " times");
    // Together with the order check above, this count means each parameter was fetched exactly
    // once.
    if (argumentsAsked != fn.params.size()) Fail("asked for " + std::to_string(argumentsAsked) + " arguments");
    if ((fn.name == "GetMovementType" || fn.name == "SetMovementType") && casts != 1)
        Fail("cast " + std::to_string(casts) + " times");
    // A form must be deleted exactly once, and without a form there must be no delete at all.
    if (fn.name == "DeletePersistent" && deletes != (p.Form(0) ? 1u : 0u))
        Fail("deleted " + std::to_string(deletes) + " times");
    if (fn.name == "DeletePersistentEnch" && deletes > 2) Fail("deleted " + std::to_string(deletes) + " times");
}

void Session::CheckWaits(const HostPlay& play) {
    if (!play.locked) return;
    // The counts must be equal: fewer waits mean the call went on before the host let go, more
    // mean it kept waiting afterwards.
    if (play.waits != play.unlockAfter)
        Fail("waited " + std::to_string(play.waits) + " times for an identity the host held for " +
             std::to_string(play.unlockAfter));
    // A negative firstWrongWait means every wait had the expected length.
    if (play.firstWrongWait >= 0)
        Fail("wait " + std::to_string(play.firstWrongWait) + " for a locked identity slept " +
             std::to_string(play.wrongMilliseconds) + " ms");
}

// Returns the identity the call created for the expected form, or null if the form already had
// one, the result is None or the check failed.
const ScriptObjectIdentity* Session::CheckResult(const Registered& fn, const Prediction& p,
                                                 const testhost::FaultPlan& faults, const ScriptValue& result) {
    const ScriptObjectIdentity* madeIdentity = nullptr;
    switch (fn.result) {
        case cell::kNone:
            if (result.type != 0 || result.payload != 0) Fail("a function without a result left " + Describe(result));
            break;
        case cell::kInt:
        case cell::kFloat:
            if (result.type != fn.result) Fail("result " + Describe(result) + " of another type than declared");
            break;
        case cell::kString:
            if (result.type != cell::kString) {
                Fail("result " + Describe(result) + " is no String");
            } else if (result.payload != 0) {
                const char* text = static_cast<const char*>(AsPtr(result.payload));
                // Interning a text the host already holds gives back the same pointer, so a
                // different pointer shows that the result points at some other copy.
                if (host_.Intern(text) != text) Fail("String result holds text the host did not intern");
                if (p.textKnown && p.text != text) Fail("gave \"" + std::string(text) + "\" where the arguments give \"" + p.text + "\"");
            } else if (p.textKnown) {
                Fail("gave a String without text where the arguments give \"" + p.text + "\"");
            }
            break;
        default:
            if (IsClassType(fn.result)) {
                const bool none = result.type == 0 && result.payload == 0;
                if (!none) {
                    const testhost::FormRecord* rec =
                        result.payload ? host_.RecordByHandle(U64(AsPtr(result.payload), kIdentityHandle)) : nullptr;
                    // The link is checked both ways: the identity's handle must lead to the
                    // expected form, and the form's binding must lead back to this very identity.
                    if (result.type != fn.result || !rec || rec->bytes != p.expectedForm ||
                        host_.BoundIdentity(p.expectedForm) != AsPtr(result.payload)) {
                        Fail("result " + Describe(result) + " is not the script object of " + NameOf(p.expectedForm));
                    } else if (!p.hadObject) {
                        madeIdentity = static_cast<const ScriptObjectIdentity*>(AsPtr(result.payload));
                    }
                } else {
                    // None is excused by a refused class info, or by a failed creation when the
                    // form had no script object yet. A form that already had one needs no
                    // creation, so those faults don't excuse it.
                    const bool faulted = p.classInfoRefused ||
                                         (!p.hadObject && (faults.createObjectFails || faults.createObjectGivesNull));
                    if (p.expectedForm && !faulted) Fail("result None for " + NameOf(p.expectedForm));
                }
            } else if (result.type != fn.result && !(result.type == 0 && result.payload == 0)) {
                Fail("result " + Describe(result) + " of another type than declared");
            }
    }
    return madeIdentity;
}

void Session::CheckMergeAnswer(const Prediction& p, const ScriptValue& result) {
    // A result of another type is not judged here; the type check belongs to CheckResult.
    if (result.type == cell::kInt) {
        const std::uint32_t code = result.payload;
        bool fits = false;
        switch (p.merge) {
            case Merge::kRefused: fits = code == 0xFFFFFFFC; break;
            // 0xFFFFFFFD is -3 and 0xFFFFFFFC is -4. When the target is among its own sources, -4
            // is accepted as well.
            case Merge::kTooSmall: fits = code == 0xFFFFFFFD || (p.targetAmongSources && code == 0xFFFFFFFC); break;
            case Merge::kProceeds:
                // A total of 7 allows 1 or 7, and a total of 0 allows only 0, apart from the -4
                // for a target among its sources.
                fits = code == (p.mergeTotal == 0 ? 0u : 1u) || code == p.mergeTotal ||
                       (p.targetAmongSources && code == 0xFFFFFFFC);
                break;
        }
        if (!fits) Fail("answered " + Hex(code) + " where the arguments decide " +
                        (p.merge == Merge::kRefused ? "-4" : p.merge == Merge::kTooSmall ? "-3" : "0, 1 or the total " + std::to_string(p.mergeTotal)));
    }
}

// The after digest is passed by value because the new object's share is subtracted from it before
// the comparison.
void Session::CheckCountsBack(const testhost::CountsDigest& before, testhost::CountsDigest after, const Prediction& p,
                              const ScriptObjectIdentity* madeIdentity) {
    using Digest = testhost::CountsDigest;
    const auto address = [](const void* q) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(q)); };
    if (madeIdentity) {
        // The new script object of the returned form stays, held by its binding alone.
        if (__atomic_load_n(&madeIdentity->lockWord, __ATOMIC_SEQ_CST) != 1) {
            Fail("the new script object is not left with its binding's count alone");
        } else {
            // Each subtraction removes one entry's contribution, which works because the digests
            // add entries up. The 1 mixed in here must be the lock word just checked, or the sums
            // would not cancel.
            after.identityWords -= Digest::Mix(address(madeIdentity), 1);
            after.bindings -= Digest::Mix(host_.HandleOf(p.expectedForm), address(madeIdentity));
            after.liveBlocks -= 1;
            // The new object's class count is taken from the armor slot, so this balance fits only
            // calls that create armor objects.
            after.classRefs[host_.ClassSlot(type::kArmor)] -= 1;
        }
    }
    if (after == before) return;
    std::ostringstream out;
    out << "counts out of balance:";
    if (after.liveBlocks != before.liveBlocks) out << " heap blocks " << before.liveBlocks << " -> " << after.liveBlocks << ";";
    if (after.liveArrays != before.liveArrays) out << " arrays " << before.liveArrays << " -> " << after.liveArrays << ";";
    for (std::uint32_t t : type::kAll) {
        const int slot = host_.ClassSlot(t);
        if (slot >= 0 && after.classRefs[slot] != before.classRefs[slot])
            out << " class " << host_.ClassName(t) << " " << before.classRefs[slot] << " -> " << after.classRefs[slot] << ";";
    }
    // These four are mixed sums, so they show that something differs but not which entry or by how
    // much.
    if (after.identityWords != before.identityWords) out << " identity counts differ;";
    if (after.handleRefs != before.handleRefs) out << " handle references differ;";
    if (after.arrayRefs != before.arrayRefs) out << " array references differ;";
    if (after.bindings != before.bindings) out << " bindings differ;";
    Fail(out.str());
}

void Session::CheckHostQuiet() {
    const std::vector<std::string> violations = host_.Violations();
    // The host's list keeps growing, so reading starts after the entries already reported;
    // otherwise one violation would be blamed on every later call.
    for (std::size_t i = seenViolations_; i < violations.size(); ++i) Fail("host: " + violations[i]);
    seenViolations_ = violations.size();
}

}  // namespace hardening
