// A base class, a subclass with an override calling super, and an exception.
class Shape {
    public var name:String;
    public function new(name:String) {
        this.name = name;
    }
    public function describe():String {
        return "shape " + name;
    }
}

class Square extends Shape {
    public function new() {
        super("square");
    }
    override public function describe():String {
        return super.describe() + " with 4 sides";
    }
}

class Main {
    static function main() {
        trace(new Square().describe());
        try {
            throw "boom";
        } catch (e:String) {
            trace("caught " + e);
        }
    }
}
