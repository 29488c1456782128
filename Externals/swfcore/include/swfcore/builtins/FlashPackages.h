#pragma once

namespace swfcore {

class ASPackage;
class Player;
class String;
struct FunctionCall;

// The class library's package objects of flash.net, flash.utils, flash.xml,
// flash.text, flash.filters and flash.media, each made once per Player by
// the class registry (the snake_case names of ClassLibraryPackages.h are
// aliases of these).
//
// flash.net: URLRequest, NetConnection and a second EventDispatcher.
ASPackage* registerNetPackage(Player* player);
// flash.utils: Timer (when its class is built), Dictionary, and getTimer,
// setInterval, clearInterval, setTimeout, clearTimeout, getDefinitionByName
// and getQualifiedClassName.
ASPackage* registerUtilsPackage(Player* player);
// flash.xml holds no class: the player reads no XML for scripts.
ASPackage* registerXmlPackage(Player* player);
// flash.text: TextField (a DisplayObject) and StyleSheet.
ASPackage* registerTextPackage(Player* player);
ASPackage* registerFiltersPackage(Player* player);
ASPackage* registerMediaPackage(Player* player);

// "a.b.C" -> package "a.b" and class "C"; a name without "." is a class of
// the top-level (empty) package.
void splitQualifiedName(const String& name, String& packageName, String& className);

// The functions of flash.utils.
//
// Milliseconds since the first call in the process, on get_time_ms: the
// low 32 bits of the difference as a signed integer, so the result keeps
// rising across the clock's own 32-bit wrap and turns negative only after
// about 24.8 days.
void as3_get_timer(const FunctionCall& call);
// (closure, delay, extras...): a method closure calls its function on its
// object, any other function is called with a null this; the timer comes
// from the interval timer factory, and its identity number is the result.
// A first argument that is no function (or no factory) gives 0 and no timer.
void as3_set_interval(const FunctionCall& call);
// The same timer, set to fire once.
void as3_set_timeout(const FunctionCall& call);
// Stops the live timer with that id; any other id is ignored. clearTimeout
// is the same native.
void as3_clear_interval(const FunctionCall& call);
// The class of that qualified name (its static initialisation run), or null.
void as3_get_definition_by_name(const FunctionCall& call);
// "package.Class" of an instance of an ActionScript 3 class (the class name
// alone in the top-level package); "Object" for every other value.
void as3_get_qualified_class_name(const FunctionCall& call);

}  // namespace swfcore
