// Built-ins of the player: strings, arrays, Math, objects.
class Main {
    static function main() {
        var s = "Hello, World";
        trace(s.toUpperCase() + " " + s.toLowerCase());
        trace(s.indexOf("World") + " " + s.charAt(4) + " " + s.substr(7, 5) + " " + s.split(", ").length);
        var a = [3.0, 1.0, 2.0];
        a.push(4.0);
        trace(a.join("-") + " length " + a.length);
        trace(a.slice(1, 3).join(","));
        trace("max " + Math.max(2.5, 7.5) + " floor " + Math.floor(7.8) + " sqrt " + Math.sqrt(16.0));
        var o = {name: "car", speed: 12.5};
        trace(o.name + " " + o.speed);
    }
}
