// Traces through the compiler's own start-up code.
class Main {
    static function main() {
        var total = 0;
        for (i in 0...5) {
            total += i;
        }
        trace("total " + total);
    }
}
