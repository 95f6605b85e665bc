// The resource library needs one translation unit of its own; the resources themselves are
// compiled in by qt_add_resources and registered when the program starts.
namespace qd::resources {
int anchor() {
    return 0;
}
} // namespace qd::resources
