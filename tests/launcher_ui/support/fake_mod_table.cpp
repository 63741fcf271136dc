/*
 * Backs the callbacks of a mod table with the vectors and sets of a FakeModTable, so pages can
 * list, switch and remove mods with no title running. The constructor stores the object's address
 * in the table's user pointer, and each callback turns that pointer back into the object. Getters
 * copy a record out and return 1, or return 0 and leave the caller's record alone. A changing call
 * is logged first, then checked against the refusals, and only then touches stored records, so a
 * refused call still shows in the log.
 */
#include "support/fake_mod_table.h"

#include <cstdio>
#include <cstring>

namespace halvex::launcher_ui::test {

namespace {

FakeModTable& self(void* user) {
    return *static_cast<FakeModTable*>(user);
}

// The match is on the exact text of `op`, which the callbacks below spell like the table member
// they serve.
bool refused(void* user, const char* op) {
    return self(user).refuse.count(op) != 0;
}

// N is deduced from the array, so text that is too long is cut and still terminated: "abcdef" put
// into a char[4] leaves "abc". A plain pointer does not compile here.
template <std::size_t N>
void put(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text);
}

// With two records, indexes 0 and 1 are copied out, while -1 and 2 return 0 and leave `out` as it
// was.
template <typename T>
int fill(const std::vector<T>& v, int index, T* out) {
    if (index < 0 || static_cast<std::size_t>(index) >= v.size()) return 0;
    *out = v[static_cast<std::size_t>(index)];
    return 1;
}

// Compares ids, not addresses, because package_get hands out copies and a page passes such a copy
// back. The first match wins when ids repeat; -1 means the package is not in the table.
int package_index(FakeModTable& t, const VantryLauncherCModPackage* p) {
    for (std::size_t i = 0; i < t.packages.size(); ++i) {
        if (std::strcmp(t.packages[i].id, p->id) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Both ids must match, so two packages may each have a feature of the same id. The result points
// into `features` and holds only until that vector is changed.
VantryLauncherCModFeature* find_feature(FakeModTable& t, const char* package_id, const char* id) {
    for (VantryLauncherCModFeature& f : t.features) {
        if (std::strcmp(f.package_id, package_id) == 0 && std::strcmp(f.id, id) == 0) return &f;
    }
    return nullptr;
}

int package_count(void* u) {
    return static_cast<int>(self(u).packages.size());
}

int package_get(void* u, int index, VantryLauncherCModPackage* out) {
    // package_count still includes an index listed here, so with three packages and index 1 marked
    // bad, a page is told 3 and fails on the middle one.
    if (self(u).bad_package_gets.count(index) != 0) return 0;
    return fill(self(u).packages, index, out);
}

int package_option_get(void* u, const VantryLauncherCModPackage* p, int index,
                       VantryLauncherCModOption* out) {
    const int pi = package_index(self(u), p);
    // The option list is found by the package's position, and the outer vector may be shorter than
    // `packages`: with two packages and one list, the second package simply has no options.
    if (pi < 0 || static_cast<std::size_t>(pi) >= self(u).package_options.size()) return 0;
    return fill(self(u).package_options[static_cast<std::size_t>(pi)], index, out);
}

int choice_get(void* u, const VantryLauncherCModPackage*, const VantryLauncherCModOption*, int index,
               VantryLauncherCModChoice* out) {
    // The package and option arguments are ignored; feature_choice_get reads the same vector.
    return fill(self(u).choices, index, out);
}

int version_count(void* u, const VantryLauncherCModPackage*) {
    return static_cast<int>(self(u).versions.size());
}

int version_get(void* u, const VantryLauncherCModPackage*, int index, VantryLauncherCModVersion* out) {
    return fill(self(u).versions, index, out);
}

// Logs the path and reports success, but adds nothing to `packages`; a test that expects a new
// entry has to push it itself.
int install_package(void* u, const char* path) {
    self(u).calls.push_back(std::string("install_package ") + path);
    return refused(u, "install_package") ? 0 : 1;
}

int remove_package(void* u, const VantryLauncherCModPackage* p, const char* version) {
    FakeModTable& t = self(u);
    t.calls.push_back(std::string("remove_package ") + p->id + " " + version);
    if (refused(u, "remove_package")) return 0;
    const int pi = package_index(t, p);
    // The version is only logged; the whole entry goes, and later packages move down one index. An
    // unknown id removes nothing and still returns 1.
    if (pi >= 0) t.packages.erase(t.packages.begin() + pi);
    return 1;
}

int set_package_enabled(void* u, const VantryLauncherCModPackage* p, int enabled) {
    FakeModTable& t = self(u);
    t.calls.push_back(std::string("set_package_enabled ") + p->id + " " + std::to_string(enabled));
    if (refused(u, "set_package_enabled")) return 0;
    const int pi = package_index(t, p);
    if (pi >= 0) t.packages[static_cast<std::size_t>(pi)].enabled = enabled;
    return 1;
}

// Success leaves the stored package's version text unchanged; only the log shows which version was
// chosen.
int select_version(void* u, const VantryLauncherCModPackage* p, const VantryLauncherCModVersion* v) {
    self(u).calls.push_back(std::string("select_version ") + p->id + " " + v->version);
    return refused(u, "select_version") ? 0 : 1;
}

int set_package_option(void* u, const VantryLauncherCModPackage* p, const VantryLauncherCModOption* o,
                       const char* value) {
    FakeModTable& t = self(u);
    t.calls.push_back(std::string("set_package_option ") + p->id + " " + o->key + " " + value);
    if (refused(u, "set_package_option")) return 0;
    const int pi = package_index(t, p);
    if (pi >= 0 && static_cast<std::size_t>(pi) < t.package_options.size()) {
        for (VantryLauncherCModOption& stored : t.package_options[static_cast<std::size_t>(pi)]) {
            // The stored option is updated so that the next package_option_get returns the new
            // value. The log keeps the full text, while the stored copy is cut to the field's
            // size.
            if (std::strcmp(stored.key, o->key) == 0) put(stored.value, value);
        }
    }
    return 1;
}

// The pointer stays good until `error` is changed. The text does not depend on the last call, so
// it is the same after a success as after a refusal.
const char* last_error(void* u) {
    return self(u).null_error ? nullptr : self(u).error.c_str();
}

int feature_count(void* u) {
    return static_cast<int>(self(u).features.size());
}

int feature_get(void* u, int index, VantryLauncherCModFeature* out) {
    if (self(u).bad_feature_gets.count(index) != 0) return 0;
    return fill(self(u).features, index, out);
}

int feature_option_get(void* u, const char*, const VantryLauncherCModFeature*, int index,
                       VantryLauncherCModOption* out) {
    return fill(self(u).feature_options, index, out);
}

int feature_choice_get(void* u, const char*, const VantryLauncherCModFeature*,
                       const VantryLauncherCModOption*, int index, VantryLauncherCModChoice* out) {
    return fill(self(u).choices, index, out);
}

int set_feature_enabled(void* u, const char* package_id, const VantryLauncherCModFeature* f, int enabled) {
    FakeModTable& t = self(u);
    t.calls.push_back(std::string("set_feature_enabled ") + f->id + " " + std::to_string(enabled));
    // Two ways to refuse: the operation's name refuses every feature, an id in `refuse_features`
    // only that one, so a test can let some switches in a series succeed and others fail.
    if (refused(u, "set_feature_enabled") || t.refuse_features.count(f->id) != 0) return 0;
    if (VantryLauncherCModFeature* stored = find_feature(t, package_id, f->id)) stored->enabled = enabled;
    return 1;
}

// Unlike set_package_option this stores nothing, since `feature_options` is shared by all
// features; a later feature_option_get still returns the old value.
int set_feature_option(void* u, const char*, const VantryLauncherCModFeature* f,
                       const VantryLauncherCModOption* o, const char* value) {
    self(u).calls.push_back(std::string("set_feature_option ") + f->id + " " + o->key + " " + value);
    return refused(u, "set_feature_option") ? 0 : 1;
}

int validation_count(void* u, const char*, const VantryLauncherCModFeature*) {
    return static_cast<int>(self(u).validations.size());
}

int validation_get(void* u, const char*, const VantryLauncherCModFeature*, int index,
                   VantryLauncherCModValidation* out) {
    return fill(self(u).validations, index, out);
}

int resource_count(void* u, const char*, const VantryLauncherCModFeature*) {
    return static_cast<int>(self(u).resources.size());
}

int resource_get(void* u, const char*, const VantryLauncherCModFeature*, int index,
                 VantryLauncherCModResource* out) {
    return fill(self(u).resources, index, out);
}

int set_resource(void* u, const char* package_id, const char* feature_id, const char* resource_id,
                 const char* path) {
    self(u).calls.push_back(std::string("set_resource ") + package_id + " " + feature_id + " " + resource_id +
                            " " + path);
    return refused(u, "set_resource") ? 0 : 1;
}

int failed_count(void* u) {
    return static_cast<int>(self(u).failed.size());
}

int failed_get(void* u, int index, VantryLauncherCModValidation* out) {
    return fill(self(u).failed, index, out);
}

}  // namespace

FakeModTable::FakeModTable() {
    // Callbacks reach their data only through this pointer, so the object must stay at this
    // address while the table is in use.
    table.user = this;
    table.package_count = package_count;
    table.package_get = package_get;
    table.package_option_get = package_option_get;
    table.package_option_choice_get = choice_get;
    table.version_count = version_count;
    table.version_get = version_get;
    table.install_package = install_package;
    table.remove_package = remove_package;
    table.set_package_enabled = set_package_enabled;
    table.select_version = select_version;
    table.set_package_option = set_package_option;
    table.last_error = last_error;
    table.feature_count = feature_count;
    table.feature_get = feature_get;
    table.feature_option_get = feature_option_get;
    table.feature_option_choice_get = feature_choice_get;
    table.set_feature_enabled = set_feature_enabled;
    table.set_feature_option = set_feature_option;
    table.validation_count = validation_count;
    table.validation_get = validation_get;
    table.resource_count = resource_count;
    table.resource_get = resource_get;
    table.set_resource = set_resource;
    table.failed_package_count = failed_count;
    table.failed_package_get = failed_get;
}

// Fields not set here are zero, so a new package starts disabled.
VantryLauncherCModPackage FakeModTable::package(const char* id, const char* name, const char* author) {
    VantryLauncherCModPackage p{};
    put(p.id, id);
    put(p.name, name);
    put(p.author, author);
    put(p.version, "1.0");
    return p;
}

VantryLauncherCModFeature FakeModTable::feature(const char* package_id, const char* id, const char* name,
                                                const char* group) {
    VantryLauncherCModFeature f{};
    put(f.package_id, package_id);
    put(f.id, id);
    put(f.name, name);
    put(f.group, group);
    return f;
}

VantryLauncherCModOption FakeModTable::option(const char* key, const char* label, int kind, const char* value,
                                              const char* section) {
    VantryLauncherCModOption o{};
    put(o.key, key);
    put(o.label, label);
    put(o.value, value);
    put(o.section, section);
    o.kind = kind;
    // Limit and step are the same whatever `kind` is; a test that needs another range changes the
    // returned record.
    o.max = 100;
    o.step = 1;
    return o;
}

}  // namespace halvex::launcher_ui::test
