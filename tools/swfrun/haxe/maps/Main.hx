// Walks over the fields of objects: a map's keys and the values of an
// anonymous object, one field of which holds a function. Haxe's loops keep
// their position in an int, as compiled for-in loops do.
class Main {
    static function main() {
        var m = new haxe.ds.StringMap<Float>();
        m.set("a", 1.0);
        m.set("b", 2.0);
        m.set("c", 3.0);
        var sum = 0.0;
        var keys = 0.0;
        for (k in m.keys()) {
            keys += 1;
            sum += m.get(k);
        }
        trace("keys " + keys + " sum " + sum);
        var o:Dynamic = {speed: 2.0, f: function() {}};
        var fields = 0.0;
        for (name in Reflect.fields(o)) {
            fields += 1;
        }
        trace("fields " + fields);
    }
}
