// One checked call: its arguments drawn, its outcome predicted and its
// allowed writes derived, the records it can reach kept, the host's part
// played (now and then holding an argument's identity locked until the
// plugin has waited long enough), the call made through slot 22, and every
// check run on what it did.

#include <algorithm>

#include "testhost/plugin.h"
#include "tests/support/surface/model.h"

namespace hardening {

namespace {
// The host's part while the plugin waits: counts each wait, notes the first
// of another length than the protocol's, and lets go after enough of them.
testhost::Host* waitHost = nullptr;
HostPlay* waiting = nullptr;
void OnWait(std::uint32_t milliseconds) {
    HostPlay& play = *waiting;
    const std::uint32_t want = play.waits < kYieldingWaits ? 0 : 1;
    if (milliseconds != want && play.firstWrongWait < 0) {
        play.firstWrongWait = play.waits;
        play.wrongMilliseconds = milliseconds;
    }
    if (++play.waits == play.unlockAfter) waitHost->UnlockIdentityAsHost(play.locked, play.saved);
}

void AppendBytes(std::vector<std::uint8_t>& to, const std::uint8_t* from, std::size_t n) {
    to.insert(to.end(), from, from + n);
}
}  // namespace

HostPlay Session::DrawHostPlay(Choices& c, const Registered& fn, const std::vector<ScriptValue>& args) {
    HostPlay play;
    if (!c.OneIn(16)) return play;
    // Only a form argument's identity: the plugin reads its handle under the
    // lock, so it waits for the host whatever else it does.
    std::vector<ScriptObjectIdentity*> candidates;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (IsClassType(fn.params[i]) && cell::BaseKind(args[i].type) == cell::kObject && args[i].payload)
            candidates.push_back(reinterpret_cast<ScriptObjectIdentity*>(args[i].payload));
    if (candidates.empty()) return play;
    static const std::uint32_t kWaits[] = {1, 2, 3, 64, kYieldingWaits - 1, kYieldingWaits, kYieldingWaits + 1,
                                           kYieldingWaits + 3};
    play.locked = c.Pick(candidates);
    play.unlockAfter = c.Pick(kWaits);
    return play;
}

namespace {
std::size_t IndexOf(const std::vector<const void*>& starts, const void* record) {
    auto it = std::lower_bound(starts.begin(), starts.end(), record);
    return it != starts.end() && *it == record ? static_cast<std::size_t>(it - starts.begin()) : starts.size();
}
}  // namespace

void Session::IndexRecords() {
    starts_ = host_.RecordStarts();
    bytes_.clear();
    for (const void* start : starts_) bytes_.push_back(host_.RecordBytes(start));
    pointees_.assign(starts_.size(), {});
    for (std::size_t k = 0; k < starts_.size(); ++k) ScanPointers(k);
}

// The records a record's aligned words point at: what a call reaches
// through it. Rescanned after a call changed the record.
void Session::ScanPointers(std::size_t k) {
    std::vector<std::size_t>& out = pointees_[k];
    out.clear();
    const std::uint8_t* record = bytes_[k].data() + testhost::kGuardBytes;
    const std::size_t size = bytes_[k].size() - 2 * testhost::kGuardBytes;
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        const std::size_t to = IndexOf(starts_, PtrAt(record, static_cast<std::uint32_t>(at)));
        if (to < starts_.size()) out.push_back(to);
    }
}

std::vector<std::size_t> Session::Reachable(const Registered& fn, const Prediction& p) const {
    std::vector<char> seen(starts_.size());
    std::vector<std::size_t> todo;
    auto reach = [&](const void* record) {
        const std::size_t k = IndexOf(starts_, record);
        if (k < starts_.size() && !seen[k]) {
            seen[k] = 1;
            todo.push_back(k);
        }
    };
    for (const std::uint8_t* f : p.forms)
        if (f) {
            reach(f);
            reach(host_.MovementFor(f));
        }
    for (const std::uint8_t* f : p.arrayForms) reach(f);
    reach(p.expectedForm);
    // The enchantment functions read the persistent form manager's lists.
    if (fn.name.find("Ench") != std::string::npos) {
        reach(PtrAt(host_.Manager(), testhost::manager_at::kWeaponList));
        reach(PtrAt(host_.Manager(), testhost::manager_at::kArmorList));
    }
    // Whatever a reached record points at is reached too.
    while (!todo.empty()) {
        const std::size_t k = todo.back();
        todo.pop_back();
        for (std::size_t to : pointees_[k])
            if (!seen[to]) {
                seen[to] = 1;
                todo.push_back(to);
            }
    }
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < starts_.size(); ++k)
        if (seen[k]) out.push_back(k);
    return out;
}

bool Session::CallOnce(Choices& c, std::string_view only) {
    if (functions_.empty() || !failures_.empty()) return false;
    ++callIndex_;
    auto named = std::find_if(functions_.begin(), functions_.end(), [&](const Registered& r) { return r.name == only; });
    const Registered& fn = named != functions_.end() ? *named : c.Pick(functions_);
    ++callCounts_[fn.name];
    const testhost::FaultPlan faults = host_.Faults();

    // Arguments: in half the calls all of the declared type, in the others
    // each now and then anything a cell holds.
    std::vector<ScriptValue> args;
    std::uint32_t lastArrayLength = 0xFFFFFFFF;
    lastTextLength_ = 0;
    const bool wellTyped = c.OneIn(2);
    for (ScriptTypeId declared : fn.params)
        args.push_back(!wellTyped && c.OneIn(3) ? RandomCell(c, 0) : TypedCell(c, declared, &lastArrayLength));
    const ScriptValue initial = c.OneIn(2) ? testhost::Host::NoneCell() : RandomCell(c, 0);
    const std::uint32_t base = c.Below(6);
    current_ = &fn;
    currentArgs_ = args;
    currentInitial_ = initial;
    currentBase_ = base;

    const Prediction p = Predict(host_, fn, args, faults);
    const AllowedWrites allowed = DeriveWrites(host_, fn, p);
    const std::vector<std::size_t> reached = Reachable(fn, p);

    // ---- the state before
    before_.clear();
    for (std::size_t k : reached) AppendBytes(before_, bytes_[k].data(), bytes_[k].size());
    const auto* object = reinterpret_cast<const std::uint8_t*>(fn.function);
    objectBefore_.assign(object, object + testhost::function_at::kSize);
    const auto* manager = reinterpret_cast<const std::uint8_t*>(host_.Manager());
    managerBefore_.assign(manager, manager + testhost::manager_at::kSize);
    arraysBefore_.clear();
    auto noteArrays = [&](auto& self, const ScriptValue& v) -> void {
        if (!cell::IsArrayType(v.type) || !v.payload) return;
        const auto* a = static_cast<const std::uint8_t*>(AsPtr(v.payload));
        const std::uint32_t n = U32(a, kArrayCount);
        arraysBefore_.emplace_back(a, std::vector<std::uint8_t>(a + kArrayCount, a + kArrayElements + 8 * n));
        for (std::uint32_t i = 0; i < n; ++i) self(self, ElementOf(a, i));
    };
    for (const ScriptValue& v : args) noteArrays(noteArrays, v);
    const testhost::CountsDigest before = host_.TakeDigest();

    // ---- the call, with cells of the call's own (the originals keep theirs)
    std::vector<ScriptValue> passed;
    for (const ScriptValue& v : args) passed.push_back(host_.CopyCell(v));
    const ScriptValue initialCopy = host_.CopyCell(initial);
    HostPlay play = DrawHostPlay(c, fn, args);
    if (play.locked) {
        play.saved = host_.LockIdentityAsHost(play.locked);
        waitHost = &host_;
        waiting = &play;
        testhost::SetSleepHook(&OnWait);
    }
    host_.ClearCalls();
    const testhost::Host::DispatchResult r = host_.Dispatch(fn.function, passed, initialCopy, base);
    if (play.locked) testhost::SetSleepHook(nullptr);
    const std::vector<testhost::Call> calls = host_.TakeCalls();

    // ---- what it did
    if (!r.answered) Fail("Dispatch answered false");
    CheckRecords(reached, allowed);
    CheckUntouched(fn);
    CheckRoutines(fn, p, calls);
    CheckWaits(play);
    const ScriptObjectIdentity* madeIdentity = CheckResult(fn, p, faults, r.result);
    if (fn.name == "MergeSpells") CheckMergeAnswer(p, r.result);
    ScriptValue release = r.result;
    host_.ReleaseCell(&release);
    CheckCountsBack(before, host_.TakeDigest(), p, madeIdentity);
    CheckHostQuiet();

    // After a failure the world ends here: a lock word the plugin left
    // locked would hang the releases below.
    if (!failures_.empty()) {
        for (const auto& [id, w] : host_.TakeBalance().identityWords)
            if (w & kLockBit) Fail("left an identity locked");
        return false;
    }
    for (ScriptValue& v : args) host_.ReleaseCell(&v);
    ScriptValue initialRelease = initial;
    host_.ReleaseCell(&initialRelease);
    return true;
}

}  // namespace hardening
