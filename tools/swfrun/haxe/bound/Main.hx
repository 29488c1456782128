// A class bound to a sprite of the symbol library (lib.json): the library's
// Holder sprite places a Ball named "ball" on its first frame, so making a
// Holder constructs the Ball its timeline places.
@:bind class Ball extends flash.display.MovieClip {
    public function new() {
        super();
        trace("Ball constructed as " + name);
    }
}

@:bind class Holder extends flash.display.MovieClip {
    public function new() {
        trace("Holder before super");
        super();
        trace("Holder after super: " + numChildren + " child, " + getChildAt(0).name);
    }
}

class Main {
    static function main() {
        var holder = new Holder();
        flash.Lib.current.addChild(holder);
        trace("root children: " + flash.Lib.current.numChildren);
        trace("the ball is a Ball: " + Std.isOfType(holder.getChildAt(0), Ball));
    }
}
