// Listeners: a custom event through an EventDispatcher, and the root's
// enterFrame, which comes once a frame until the listener removes itself.
import flash.events.Event;
import flash.events.EventDispatcher;

class Main {
    static var frames = 0.0;

    static function onFrame(e:Event) {
        frames += 1;
        trace("enterFrame " + frames);
        if (frames >= 2) {
            flash.Lib.current.removeEventListener(Event.ENTER_FRAME, onFrame);
        }
    }

    static function main() {
        var dispatcher = new EventDispatcher();
        dispatcher.addEventListener("ping", function(e:Event) {
            trace("heard " + e.type);
        });
        dispatcher.dispatchEvent(new Event("ping"));
        trace("has listener: " + dispatcher.hasEventListener("ping"));
        flash.Lib.current.addEventListener(Event.ENTER_FRAME, onFrame);
    }
}
