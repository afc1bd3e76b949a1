import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import tavo.instance.SingleInstance;

/**
 * Listens with tavo-instance.jar and prints, in this order:
 *
 * <pre>
 * null listener: NAME OF WHAT WAS THROWN (or "accepted")
 * listen: true|false, again: true|false
 * {"thread": NAME, "daemon": true|false, "directory": ..., "arguments": [...],
 *  "unmodifiable": true|false}
 * ...
 * end
 * </pre>
 *
 * <p>one line of JSON, ASCII only, per forwarded start, once the library's thread has ended. The
 * listener throws on a start whose arguments hold "--throw".
 */
public class ListenAndPrint {
    private static final List<String> received = new ArrayList<>();

    public static void main(String[] args) throws InterruptedException {
        String refused;
        try {
            SingleInstance.listen(null);
            refused = "accepted";
        } catch (RuntimeException e) {
            refused = e.getClass().getName();
        }
        System.out.println("null listener: " + refused);

        boolean first = SingleInstance.listen(ListenAndPrint::record);
        boolean again = SingleInstance.listen(ListenAndPrint::record);
        System.out.println("listen: " + first + ", again: " + again);

        // Unless it ended already, having delivered every start.
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals("tavo-instance")) {
                thread.join();
            }
        }
        synchronized (received) {
            for (String line : received) {
                System.out.println(line);
            }
        }
        System.out.println("end");
    }

    private static void record(Path directory, List<String> arguments) {
        if (arguments.contains("--throw")) {
            throw new IllegalStateException("thrown on purpose");
        }
        boolean unmodifiable;
        try {
            arguments.add("more");
            unmodifiable = false;
        } catch (UnsupportedOperationException e) {
            unmodifiable = true;
        }
        StringBuilder line = new StringBuilder("{\"thread\": ");
        quote(Thread.currentThread().getName(), line);
        line.append(", \"daemon\": ").append(Thread.currentThread().isDaemon());
        line.append(", \"directory\": ");
        quote(directory.toString(), line);
        line.append(", \"arguments\": [");
        for (int i = 0; i < arguments.size(); i++) {
            line.append(i == 0 ? "" : ", ");
            quote(arguments.get(i), line);
        }
        line.append("], \"unmodifiable\": ").append(unmodifiable).append('}');
        synchronized (received) {
            received.add(line.toString());
        }
    }

    /** A JSON string, every character outside printable ASCII escaped. */
    private static void quote(String text, StringBuilder out) {
        out.append('"');
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20 || c > 0x7e) {
                out.append(String.format("\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        out.append('"');
    }
}
