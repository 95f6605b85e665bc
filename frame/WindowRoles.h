#pragma once
// A screen's view of the main window: references to the roles it uses (IScreenHost,
// IViewDock, IPrinting, ...), all taken from one object that plays them. A screen names its
// roles in the type of its constructor's parameter, so its header says what it may ask of the
// window, and the caller passes the main window (or a test's stand-in) as it is.
//
//   using Window = frame::WindowRoles<frame::IScreenHost, frame::IPrinting>;
//   explicit SomeScreen(Window main);     // new SomeScreen(mainWindow)
//   main.get<frame::IPrinting>().Printer();

#include <concepts>
#include <tuple>

namespace qd::frame {

template <typename Role, typename... Roles>
inline constexpr bool kIsOneOf = (std::same_as<Role, Roles> || ...);

template <typename... Roles> class WindowRoles {
public:
    /// From an object that plays every role.
    template <typename Window>
    requires(std::derived_from<Window, Roles>&&...)
        WindowRoles(Window& window) // NOLINT: the window converts to the roles it plays
        : m_roles(static_cast<Roles&>(window)...) {}

    /// Narrowed from a wider set of roles.
    template <typename... Wider>
    requires(kIsOneOf<Roles, Wider...>&&...)
        WindowRoles(const WindowRoles<Wider...>& wider) // NOLINT
        : m_roles(wider.template get<Roles>()...) {}

    template <typename Role>
    requires kIsOneOf<Role, Roles...> Role& get() const { return std::get<Role&>(m_roles); }

    /// One role, handed on to code that takes just that one.
    template <typename Role>
    requires kIsOneOf<Role, Roles...>
    operator Role&() const { // NOLINT
        return get<Role>();
    }

private:
    std::tuple<Roles&...> m_roles;
};

} // namespace qd::frame
