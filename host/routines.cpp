// The one host routine called as a member of a host record: the persistent
// form manager's delete.
#include "host/routines.h"

#include "host/persistent_forms.h"

void PersistentFormManager::DeleteForm(TESForm* form) {
    host::PersistentFormDelete(this, form);
}
