#pragma once
// How the plugin's synchronisation is told to valgrind's race detector, in
// the race check's build only (VELKO_RACE_ANNOTATIONS; tools/race-check.sh).
// An interlocked operation's own access is hidden: an atomic access is no
// race. The order the plugin relies on is declared on the word it works on,
// where the protocol takes it: a release (unlocking, giving up a count)
// orders what its thread did before it before whatever follows a later
// acquire (locking, destroying at the last count) on the same word. Nothing
// else orders two threads, so every other plain access another thread can
// see is judged. In every other build, the DLL's included, these are nothing.

#if defined(VELKO_RACE_ANNOTATIONS)
#include <valgrind/drd.h>
#define VELKO_RACE_RELEASE(word) ANNOTATE_HAPPENS_BEFORE(word)
#define VELKO_RACE_ACQUIRE(word) ANNOTATE_HAPPENS_AFTER(word)
// The same for a count's protocol (giving up a count, destroying at the
// last), kept apart from the lock on the same word.
#define VELKO_RACE_RELEASE_COUNT(word) ANNOTATE_HAPPENS_BEFORE(reinterpret_cast<const char*>(word) + 1)
#define VELKO_RACE_ACQUIRE_COUNT(word) ANNOTATE_HAPPENS_AFTER(reinterpret_cast<const char*>(word) + 1)
#define VELKO_RACE_HIDE_BEGIN() ANNOTATE_IGNORE_READS_AND_WRITES_BEGIN()
#define VELKO_RACE_HIDE_END() ANNOTATE_IGNORE_READS_AND_WRITES_END()
// A range whose accesses the detector does not judge.
#define VELKO_RACE_IGNORE_RANGE(start, size) ANNOTATE_BENIGN_RACE_SIZED(start, size, "")
#else
#define VELKO_RACE_RELEASE(word) ((void)0)
#define VELKO_RACE_ACQUIRE(word) ((void)0)
#define VELKO_RACE_RELEASE_COUNT(word) ((void)0)
#define VELKO_RACE_ACQUIRE_COUNT(word) ((void)0)
#define VELKO_RACE_HIDE_BEGIN() ((void)0)
#define VELKO_RACE_HIDE_END() ((void)0)
#define VELKO_RACE_IGNORE_RANGE(start, size) ((void)(start), (void)(size))
#endif
