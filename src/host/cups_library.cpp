/*
 * Loads the CUPS client library at run time with dlopen and fills a table of function pointers by
 * name through dlsym. LoadCupsLibrary does this at most once: function-local statics make the
 * first call load, and every later call returns the same table or null. A missing library or any
 * one missing symbol fails the whole load and closes the handle, so callers get every pointer or
 * none.
 */
#include "host/cups_library.h"

#include <dlfcn.h>

namespace host {

namespace {

// Casts the dlsym result to the member's own pointer type; a null result stops Load's chain of &&
// at the first missing name.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  return fn != nullptr;
}

bool Load(CupsLibrary& lib) {
  // RTLD_NOW resolves the library's own symbols at load, so an unresolved dependency fails here
  // rather than at a first call.
  void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  // The library stays loaded for the rest of the run.
  bool ok = Resolve(handle, "httpClose", lib.httpClose) &&
            Resolve(handle, "httpConnect2", lib.httpConnect2) &&
            Resolve(handle, "httpSetTimeout", lib.httpSetTimeout) &&
            Resolve(handle, "httpAssembleURI", lib.httpAssembleURI) &&
            Resolve(handle, "cupsServer", lib.cupsServer) &&
            Resolve(handle, "cupsEncryption", lib.cupsEncryption) &&
            Resolve(handle, "cupsLastError", lib.cupsLastError) &&
            Resolve(handle, "cupsDoRequest", lib.cupsDoRequest) &&
            Resolve(handle, "cupsCreateJob", lib.cupsCreateJob) &&
            Resolve(handle, "cupsStartDocument", lib.cupsStartDocument) &&
            Resolve(handle, "cupsWriteRequestData", lib.cupsWriteRequestData) &&
            Resolve(handle, "cupsFinishDocument", lib.cupsFinishDocument) &&
            Resolve(handle, "cupsCancelJob2", lib.cupsCancelJob2) &&
            Resolve(handle, "cupsGetDefault2", lib.cupsGetDefault2) &&
            Resolve(handle, "ippPort", lib.ippPort) &&
            Resolve(handle, "ippDelete", lib.ippDelete) &&
            Resolve(handle, "ippNewRequest", lib.ippNewRequest) &&
            Resolve(handle, "ippAddInteger", lib.ippAddInteger) &&
            Resolve(handle, "ippAddString", lib.ippAddString) &&
            Resolve(handle, "ippAddStrings", lib.ippAddStrings) &&
            Resolve(handle, "ippFindAttribute", lib.ippFindAttribute) &&
            Resolve(handle, "ippGetBoolean", lib.ippGetBoolean) &&
            Resolve(handle, "ippGetCount", lib.ippGetCount) &&
            Resolve(handle, "ippGetInteger", lib.ippGetInteger) &&
            Resolve(handle, "ippGetStatusCode", lib.ippGetStatusCode) &&
            Resolve(handle, "ippGetString", lib.ippGetString);
  if (!ok) dlclose(handle);
  return ok;
}

}  // namespace

const CupsLibrary* LoadCupsLibrary() {
  static CupsLibrary library{};
  // Initialised once on the first call; a failed load is remembered and not retried.
  static const bool loaded = Load(library);
  return loaded ? &library : nullptr;
}

}  // namespace host
